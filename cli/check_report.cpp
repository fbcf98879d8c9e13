#include "cli/check_report.h"

#include <cinttypes>
#include <cstdio>

namespace kallowen::cli {
namespace {

std::string Number(std::uint64_t value) { return std::to_string(value); }

std::string Hex(std::uint64_t value, int digits) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%0*" PRIX64, digits, value);
  return text;
}

std::string Plural(std::uint64_t count, const char* one, const char* many) {
  return Number(count) + " " + (count == 1 ? one : many);
}

std::string Mb(StickCapacity capacity) { return Number(static_cast<std::uint64_t>(Megabytes(capacity))) + " MB"; }

// Names come from the volume: bytes a terminal would act on are shown as \xNN.
std::string Printable(const std::string& text) {
  std::string out;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte < 0x7F) {
      out += c;
    } else {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
      out += escaped;
    }
  }
  return out;
}

// Any byte above 0x7E becomes the code point of the same number, so the
// output stays valid JSON (UTF-8) whatever a name holds.
std::string Json(const std::string& text) {
  std::string out = "\"";
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (byte >= 0x20 && byte < 0x7F) {
      out += c;
    } else {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
      out += escaped;
    }
  }
  return out + "\"";
}

const char* KindName(FatxProblem problem) {
  switch (problem) {
    case FatxProblem::MediumTooShort: return "mediumTooShort";
    case FatxProblem::BadSectorsPerCluster: return "badSectorsPerCluster";
    case FatxProblem::NotStickClusters: return "notStickClusters";
    case FatxProblem::BadRootCluster: return "badRootCluster";
    case FatxProblem::BadMediaEntry: return "badMediaEntry";
    case FatxProblem::ChainPastLastCluster: return "chainPastLastCluster";
    case FatxProblem::ChainIntoFreeCluster: return "chainIntoFreeCluster";
    case FatxProblem::ChainBadEntry: return "chainBadEntry";
    case FatxProblem::CrossLinked: return "crossLinked";
    case FatxProblem::ChainTooShort: return "chainTooShort";
    case FatxProblem::ChainTooLong: return "chainTooLong";
    case FatxProblem::BadEntryLength: return "badEntryLength";
    case FatxProblem::BadName: return "badName";
    case FatxProblem::LostClusters: return "lostClusters";
    case FatxProblem::EntryPastLastCluster: return "entryPastLastCluster";
  }
  return "unknown";
}

std::string Describe(const FatxFinding& f) {
  const std::string path = Printable(f.path);
  const std::string cluster = "cluster " + Number(f.cluster);
  switch (f.problem) {
    case FatxProblem::MediumTooShort:
      return "the medium ends after " + Plural(f.found, "byte", "bytes") + "; a FATX volume needs at least " +
             Number(f.expected);
    case FatxProblem::BadSectorsPerCluster:
      return "sectors per cluster is " + Number(f.found) + ", not a power of two from 1 to 1024";
    case FatxProblem::NotStickClusters:
      return "clusters of " + Number(f.found) + " bytes; the stick layouts are made for " + Number(f.expected);
    case FatxProblem::BadRootCluster: return "the root directory cluster is 0";
    case FatxProblem::BadMediaEntry: return "allocation table entry 0 is " + Hex(f.found, 4) + ", not 0xFFF8";
    case FatxProblem::ChainPastLastCluster:
      return path + ": its chain reaches " + cluster + ", past the last usable cluster " + Number(f.expected);
    case FatxProblem::ChainIntoFreeCluster:
      return path + ": its chain goes on from " + cluster + ", which the table marks free";
    case FatxProblem::ChainBadEntry:
      return path + ": its chain meets entry " + Hex(f.found, 4) + " (reserved, bad or invalid) at " + cluster;
    case FatxProblem::CrossLinked:
      return f.path == f.otherPath ? path + ": " + cluster + " comes twice in its chain"
                                   : path + ": " + cluster + " is also in the chain of " + Printable(f.otherPath);
    case FatxProblem::ChainTooShort:
    case FatxProblem::ChainTooLong:
      return path + ": its chain has " + Plural(f.found, "cluster", "clusters") + ", its size needs " +
             Number(f.expected);
    case FatxProblem::BadEntryLength:
      return path + ": an entry in " + cluster + " has name length " + Number(f.found) + " (1 to 42 allowed)";
    case FatxProblem::BadName: return path + ": not a sane name";
    case FatxProblem::LostClusters:
      return Plural(f.count, "allocated cluster", "allocated clusters") +
             " that no file or folder reaches, the first " + cluster;
    case FatxProblem::EntryPastLastCluster:
      return Plural(f.count, "table entry", "table entries") + " past the last usable cluster " +
             Number(f.expected) + " not zero, the first for " + cluster;
  }
  return "unknown problem";
}

std::string Verdict(const FatxCheckResult& r) {
  const std::size_t problems = r.findings.size() + r.findingsNotKept;
  std::string verdict = problems == 0 ? "consistent" : "inconsistent (" + Plural(problems, "problem", "problems") + ")";
  if (!r.carried) return verdict;
  if (r.SuitsMedium()) return verdict + (problems == 0 ? ", and its layout suits the medium" : "");
  verdict += "; the " + Mb(*r.carried) + " layout does not suit this medium: ";
  return verdict + (r.needed ? "write the " + Mb(*r.needed) + " layout instead" : "no layout does");
}

void PrintText(const std::string& device, const FatxCheckResult& r) {
  std::printf("%s: FATX\n", device.c_str());
  std::printf("  header    volume id %s, %" PRIu32 " sectors per cluster, root directory at cluster %" PRIu32 "\n",
              Hex(r.header.volumeId, 8).c_str(), r.header.sectorsPerCluster, r.header.rootCluster);
  if (r.carried) {
    std::printf("  layout    %s: root directory at byte %" PRIu64 ", after a table of %" PRIu64 " bytes\n",
                Mb(*r.carried).c_str(), r.rootOffset, r.tableBytes);
  }
  const std::string need = r.needed ? "the " + Mb(*r.needed) + " layout" : "no layout";
  std::printf("  medium    %" PRIu64 " bytes, which need a table of %" PRIu64 " bytes: %s\n", r.mediumBytes,
              r.neededTableBytes, need.c_str());
  if (r.carried) {
    std::printf("  contents  %s, %s; %s used (%" PRIu64 " bytes), %" PRIu32 " free (%" PRIu64 " bytes)\n",
                Plural(r.folders, "folder", "folders").c_str(), Plural(r.files, "file", "files").c_str(),
                Plural(r.usedClusters, "cluster", "clusters").c_str(), r.usedClusters * r.clusterBytes,
                r.freeClusters, r.freeClusters * r.clusterBytes);
  }
  for (const FatxFinding& finding : r.findings) std::printf("  problem   %s\n", Describe(finding).c_str());
  if (r.findingsNotKept > 0) std::printf("  problem   ... and %" PRIu32 " more\n", r.findingsNotKept);
  std::printf("  verdict   %s\n", Verdict(r).c_str());
}

std::string JsonCapacity(const std::optional<StickCapacity>& capacity) {
  return capacity ? Number(static_cast<std::uint64_t>(Megabytes(*capacity))) : "null";
}

void PrintJson(const std::string& device, const FatxCheckResult& r) {
  std::printf("{\"device\": %s, \"fatx\": %s", Json(device).c_str(), r.signature ? "true" : "false");
  if (!r.signature) {
    std::printf("}\n");
    return;
  }
  std::printf(", \"consistent\": %s, \"suitsMedium\": %s, \"mediumBytes\": %" PRIu64 ",\n",
              r.Consistent() ? "true" : "false", r.SuitsMedium() ? "true" : "false", r.mediumBytes);
  std::printf(" \"header\": {\"volumeId\": %" PRIu32 ", \"sectorsPerCluster\": %" PRIu32 ", \"rootCluster\": %" PRIu32
              ", \"clusterBytes\": %" PRIu64 "},\n",
              r.header.volumeId, r.header.sectorsPerCluster, r.header.rootCluster, r.clusterBytes);
  std::printf(" \"layoutMegabytes\": %s, \"tableBytes\": %" PRIu64 ", \"rootOffset\": %" PRIu64
              ", \"lastCluster\": %" PRIu32 ", \"neededMegabytes\": %s, \"neededTableBytes\": %" PRIu64 ",\n",
              JsonCapacity(r.carried).c_str(), r.tableBytes, r.rootOffset, r.lastCluster,
              JsonCapacity(r.needed).c_str(), r.neededTableBytes);
  std::printf(" \"files\": %" PRIu32 ", \"folders\": %" PRIu32 ", \"usedClusters\": %" PRIu32
              ", \"freeClusters\": %" PRIu32 ", \"usedBytes\": %" PRIu64 ", \"freeBytes\": %" PRIu64 ",\n",
              r.files, r.folders, r.usedClusters, r.freeClusters, r.usedClusters * r.clusterBytes,
              r.freeClusters * r.clusterBytes);
  std::printf(" \"problems\": [");
  for (std::size_t i = 0; i < r.findings.size(); ++i) {
    const FatxFinding& f = r.findings[i];
    std::printf("%s\n  {\"kind\": \"%s\", \"path\": %s, \"otherPath\": %s, \"cluster\": %" PRIu32
                ", \"count\": %" PRIu32 ", \"expected\": %" PRIu64 ", \"found\": %" PRIu64 ", \"text\": %s}",
                i == 0 ? "" : ",", KindName(f.problem), Json(f.path).c_str(), Json(f.otherPath).c_str(), f.cluster,
                f.count, f.expected, f.found, Json(Describe(f)).c_str());
  }
  std::printf("%s], \"problemsNotListed\": %" PRIu32 ", \"verdict\": %s}\n", r.findings.empty() ? "" : "\n ",
              r.findingsNotKept, Json(Verdict(r)).c_str());
}

}  // namespace

void PrintCheckReport(const std::string& device, const FatxCheckResult& result, bool json) {
  if (json) {
    PrintJson(device, result);
  } else if (!result.signature) {
    std::printf("%s: no FATX\n", device.c_str());
  } else {
    PrintText(device, result);
  }
}

ExitCode CheckExitCode(const FatxCheckResult& result) {
  if (!result.signature) return kExitNotFatx;
  return result.Consistent() && result.SuitsMedium() ? kExitOk : kExitCheckFailed;
}

}  // namespace kallowen::cli
