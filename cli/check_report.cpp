/*
 * Turns the result of a FATX check into what the user reads: a few aligned lines, a JSON object, a
 * one-line verdict and an exit code. PrintCheckReport picks the form, and both forms draw on the
 * same two writers of prose, Describe for one finding and Verdict for the whole result, so the
 * text and the JSON word a problem alike. Names read from the volume go through Printable on their
 * way into that prose, while the JSON path fields take them through Json directly.
 * ReportDamagedFiles stands apart: it needs only a list of file names, and writes to standard
 * error. No state is kept between calls.
 */
#include "cli/check_report.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>

#include "cli/console_output.h"
#include "text/display_text.h"

namespace kallowen::cli {
namespace {

// Takes 64 bits so that the narrower counters of a result widen into it and one helper serves byte
// counts and cluster counts alike.
std::string Number(std::uint64_t value) { return std::to_string(value); }

// `digits` is a minimum, not a limit: Hex(0xF8, 4) gives "0x00F8", and Hex(0x12345, 4) still gives
// all of "0x12345". The longest result, "0x" with 16 digits and the closing null, takes 19 of the
// 24 chars.
std::string Hex(std::uint64_t value, int digits) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%0*" PRIX64, digits, value);
  return text;
}

// Only a count of exactly 1 takes the singular, so zero reads "0 files". Both forms are passed in
// because some plurals are not made by adding an "s" ("table entry", "table entries").
std::string Plural(std::uint64_t count, const char* one, const char* many) {
  return Number(count) + " " + (count == 1 ? one : many);
}

std::string Mb(StickCapacity capacity) { return Number(static_cast<std::uint64_t>(Megabytes(capacity))) + " MB"; }

// Names come from the volume: bytes a terminal would act on are shown as \xNN.
std::string Printable(const std::string& text) {
  std::string out;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    // Only printable ASCII passes. Each byte of a longer UTF-8 sequence is escaped on its own, so
    // C3 A9 is shown as \xC3\xA9. The cast to unsigned above matters: with a signed char, bytes
    // from 0x80 up would be negative and print as more than two hex digits.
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

// A JSON string as `drives --json` writes one: UTF-8 passes through; quotes,
// backslashes and control characters are escaped; a byte that is not UTF-8
// becomes U+FFFD, so the output stays valid JSON whatever a name holds.
std::string Json(const std::string& text) {
  std::string out = "\"";
  for (std::size_t at = 0; at < text.size();) {
    // The length steers the loop: above 1 is a whole multi-byte sequence, copied in one go; 1 is a
    // single ASCII byte, which may need escaping; 0 is a byte that starts no valid sequence. That
    // last case moves on by one byte only, so valid text right after a bad byte is still kept.
    const std::size_t length = Utf8SequenceLength(text, at);
    const auto byte = static_cast<unsigned char>(text[at]);
    if (length > 1) {
      out.append(text, at, length);
      at += length;
      continue;
    }
    if (length == 0) {
      out += "\\ufffd";
    } else if (byte == '"' || byte == '\\') {
      out += '\\';
      out += static_cast<char>(byte);
    } else if (byte < 0x20 || byte == 0x7F) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
      out += escaped;
    } else {
      out += static_cast<char>(byte);
    }
    ++at;
  }
  return out + "\"";
}

// These strings are the "kind" values of the JSON report, so changing one changes what scripts
// reading it have to match. The switch has no default, which lets a compiler's switch warning
// point out an enumerator without a name; the return after it covers a value outside the
// enumeration.
const char* KindName(FatxProblem problem) {
  switch (problem) {
    case FatxProblem::MediumTooShort: return "mediumTooShort";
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
    case FatxProblem::FolderSizeNotZero: return "folderSizeNotZero";
    case FatxProblem::SameNameTwice: return "sameNameTwice";
    case FatxProblem::FolderAsFile: return "folderAsFile";
    case FatxProblem::UnknownAttributes: return "unknownAttributes";
    case FatxProblem::LostClusters: return "lostClusters";
    case FatxProblem::LostFolder: return "lostFolder";
    case FatxProblem::LostHiddenEntry: return "lostHiddenEntry";
    case FatxProblem::EntryPastLastCluster: return "entryPastLastCluster";
  }
  return "unknown";
}

// The number fields of a finding have no fixed meaning: the problem decides it. `found` is a byte
// count for MediumTooShort, a raw table entry for ChainBadEntry and a number of clusters for
// ChainTooShort. A new kind of problem therefore needs its own case here, agreeing with whatever
// fills in the fields.
std::string Describe(const FatxFinding& f) {
  const std::string path = Printable(f.path);
  const std::string cluster = "cluster " + Number(f.cluster);
  // Table entries are shown at the width of the table they come from, judged by value: an expected
  // 0xFFFFFFF8 makes both numbers 8 digits wide, even when the one found is 0. If both fit in 16
  // bits, both get 4 digits.
  const int entryDigits = f.expected > 0xFFFF || f.found > 0xFFFF ? 8 : 4;
  switch (f.problem) {
    case FatxProblem::MediumTooShort:
      return "the medium ends after " + Plural(f.found, "byte", "bytes") + "; a FATX volume needs at least " +
             Number(f.expected);
    case FatxProblem::NotStickClusters:
      if (f.expected > kStickClusterBytes) {  // a disk partition's reading
        return "sectors per cluster is " + Number(f.found) + ": not a partition layout, whose clusters are 16384, "
               "32768 or 65536 bytes (32, 64 or 128 sectors of 512, or 4 of 4096); the tree is not walked";
      }
      return "sectors per cluster is " + Number(f.found) + ": not a stick layout, whose clusters are " +
             Number(f.expected) + " bytes (4 sectors of 4096 bytes, or 32 of 512); the tree is not walked";
    case FatxProblem::BadRootCluster: return "the root directory cluster is 0";
    case FatxProblem::BadMediaEntry:
      return "allocation table entry 0 is " + Hex(f.found, entryDigits) + ", not " + Hex(f.expected, entryDigits);
    case FatxProblem::ChainPastLastCluster:
      return path + ": its chain reaches " + cluster + ", past the last usable cluster " + Number(f.expected);
    case FatxProblem::ChainIntoFreeCluster:
      return path + ": its chain goes on from " + cluster + ", which the table marks free";
    case FatxProblem::ChainBadEntry:
      return path + ": its chain meets entry " + Hex(f.found, entryDigits) + " (reserved, bad or invalid) at " +
             cluster;
    case FatxProblem::CrossLinked:
      // The same path on both sides means that the chain runs back into itself; with two different
      // paths, two chains share the cluster. Comparing the raw paths, before Printable, keeps the
      // test on what the volume holds.
      return f.path == f.otherPath ? path + ": " + cluster + " comes twice in its chain"
                                   : path + ": " + cluster + " is also in the chain of " + Printable(f.otherPath);
    case FatxProblem::ChainTooShort:
      return path + ": its chain has " + Plural(f.found, "cluster", "clusters") + ", its size needs " +
             Number(f.expected);
    case FatxProblem::ChainTooLong:
      return path + ": its chain has " + Plural(f.found, "cluster", "clusters") + ", its size needs " +
             Number(f.expected) + "; " + Plural(f.heldBytes, "byte", "bytes") + " held beyond its size";
    case FatxProblem::BadEntryLength:
      return path + ": an entry in " + cluster + " has name length " + Number(f.found) + " (1 to 42 allowed)";
    case FatxProblem::BadName: return path + ": not a sane name";
    case FatxProblem::FolderSizeNotZero:
      return path + ": a folder whose size field is " + Number(f.found) + ", not 0";
    case FatxProblem::SameNameTwice:
      return path + ": the same name as " + Printable(f.otherPath) +
             " in one folder (FATX does not tell letter case apart, so only one of them can be reached)";
    case FatxProblem::FolderAsFile:
      return path + ": an empty file whose " + cluster +
             " holds a folder's entries: a folder that lost its folder attribute";
    case FatxProblem::UnknownAttributes:
      return path + ": attributes " + Hex(f.found, 2) + " hold bits FATX does not define";
    case FatxProblem::LostFolder:
      return "a folder's entries in " + cluster + ", which nothing reaches, with " +
             Plural(f.count, "cluster", "clusters") + " in all: a root the header no longer names, or a folder cut off";
    case FatxProblem::LostHiddenEntry:
      return path + ": an entry after the end of its listing names " + cluster + " (" +
             Plural(f.count, "cluster", "clusters") + " nothing else reaches): an end marker written over an entry";
    case FatxProblem::LostClusters:
      return Plural(f.count, "allocated cluster", "allocated clusters") +
             " that no file or folder reaches, the first " + cluster;
    case FatxProblem::EntryPastLastCluster:
      return Plural(f.count, "table entry", "table entries") + " past the last usable cluster " +
             Number(f.expected) + " not zero, the first for " + cluster;
  }
  return "unknown problem";
}

// A null pointer stands for "neither convention fits" and becomes a JSON null through JsonOrNull,
// not a string.
const char* ConventionName(const std::optional<FatxConvention>& convention) {
  if (!convention) return nullptr;
  return *convention == FatxConvention::MemoryUnit ? "memoryUnit" : "pcLibrary";
}

// "16384 bytes: 4 sectors of 4096 bytes, the memory-unit convention".
std::string ClustersLine(const FatxCheckResult& r) {
  // The header stores only a number of sectors, so the size of a cluster depends on the sector
  // size assumed: 4 sectors make 16384 bytes at 4096 each, and so do 32 at 512. When neither
  // reading was accepted, the last return shows both products so the user can see how far off they
  // are.
  const FatxClusterReading& reading = r.clusterReading;
  const std::string sectors = Plural(r.header.sectorsPerCluster, "sector", "sectors");
  if (reading.convention == FatxConvention::MemoryUnit) {
    return Number(r.clusterBytes) + " bytes: " + sectors + " of 4096 bytes, the memory-unit convention";
  }
  if (reading.convention == FatxConvention::PcLibrary) {
    return Number(r.clusterBytes) + " bytes: " + sectors + " of 512 bytes, the PC-library convention";
  }
  return "not a stick layout: clusters of " + sectors + " are " + Number(reading.asMemoryUnitBytes) +
         " bytes in 4096-byte sectors, " + Number(reading.asPcLibraryBytes) + " in 512-byte sectors; a stick's are " +
         Number(kStickClusterBytes);
}

// `carried` is set only when the table on the volume is that of a known stick capacity; otherwise
// the layout has no megabyte figure to be named by.
std::string LayoutName(const FatxCheckResult& r) { return r.carried ? Mb(*r.carried) : "the medium's own table"; }

// The device as one shell word, so the command the verdict names can be pasted.
std::string ShellWord(const std::string& text) {
  // An empty text is not plain: unquoted it would vanish from the command line, so it comes out as
  // two single quotes.
  const bool plain = !text.empty() && text.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
                                                             "0123456789/._-:+@%,=") == std::string::npos;
  if (plain) return text;
  std::string quoted = "'";
  // Nothing can be escaped inside single quotes in a POSIX shell, so a quote in the text closes
  // the quoting, adds an escaped quote and opens it again: it's becomes 'it'\''s'.
  for (const char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// Lost clusters, lost folders and hidden entries' chains only: what --recover saves before it frees.
bool OnlyLostChains(const FatxCheckResult& r) {
  // Findings that were counted but not kept can't be looked at, and one of them may be damage of
  // another kind, so the answer has to be no.
  if (r.findingsNotKept > 0) return false;
  return std::all_of(r.findings.begin(), r.findings.end(), [](const FatxFinding& f) {
    return f.Severity() == FatxSeverity::Remark || f.problem == FatxProblem::LostClusters ||
           f.problem == FatxProblem::LostFolder || f.problem == FatxProblem::LostHiddenEntry;
  });
}

// Builds the sentence from left to right: state, then the repair command if one applies, then
// remarks, then the layout. The layout part is reached only for a volume whose tree was walked.
std::string Verdict(const std::string& device, const FatxCheckResult& r) {
  // A medium shorter than HeadSize goes on to the ordinary wording instead, where its shortness is
  // counted as a problem.
  if (r.mediumBytes >= HeadSize && !r.clusterReading.convention) return "not a stick layout; the tree is not walked";
  std::string verdict = r.damage == 0 ? "consistent" : "inconsistent (" + Plural(r.damage, "problem", "problems") + ")";
  // What an interrupted change leaves, and the one damage a repair mends.
  // A console disk's partition is named "DISK (E:)": typed as "DISK -p E".
  const std::size_t n = device.size();
  // For "xbox_hdd.img (E:)" n is 17: " (" is found at 12, ":)" at 15 and the letter at 14, which
  // gives "xbox_hdd.img -p E". Requiring n > 5 leaves at least one character for the name of the
  // disk.
  const bool partition = n > 5 && device.compare(n - 5, 2, " (") == 0 && device.compare(n - 2, 2, ":)") == 0;
  const std::string typed = partition ? Printable(ShellWord(device.substr(0, n - 5))) + " -p " + device.substr(n - 3, 1)
                                      : Printable(ShellWord(device));
  const std::string repair = "kallowen-cli check --repair " + typed + " frees them";
  // The two conditions exclude each other, so at most one repair command is offered. Plain lost
  // clusters can just be freed; chains that may hold a folder's or a hidden entry's data are
  // pointed to --recover, which saves them first.
  if (r.damage > 0 && r.OnlyLostClusters()) verdict += ", only clusters no file reaches (" + repair + ")";
  if (r.damage > 0 && !r.OnlyLostClusters() && OnlyLostChains(r)) {
    verdict += ", only chains no file reaches, some of them a folder's or a hidden entry's (kallowen-cli check "
               "--repair --recover DIR " + Printable(ShellWord(device)) + " saves them into DIR, then frees them)";
  }
  if (r.remarks > 0) {
    verdict += ", with " + Plural(r.remarks, "remark", "remarks") + " (" + Plural(r.remarkBytes, "byte", "bytes") +
               " held beyond what the files need)";
  }
  if (!r.walked) return verdict;
  if (r.SuitsMedium()) return verdict + (r.damage == 0 ? ", and its layout suits the medium" : "");
  verdict += "; the " + LayoutName(r) + " layout does not suit this medium: ";
  return verdict + (r.needed ? "write the " + Mb(*r.needed) + " layout instead" : "no layout does");
}

// For a result with a signature only; PrintCheckReport sees to that. Lines that depend on a
// readable head or a walked tree are left out when those are missing, rather than printed with
// zeros.
void PrintText(const std::string& device, const FatxCheckResult& r) {
  PrintOut("%s: FATX\n", device.c_str());
  PrintOut("  header    volume id %s, %" PRIu32 " sectors per cluster, root directory at cluster %" PRIu32 "\n",
           Hex(r.header.volumeId, 8).c_str(), r.header.sectorsPerCluster, r.header.rootCluster);
  if (r.mediumBytes >= HeadSize) PrintOut("  clusters  %s\n", ClustersLine(r).c_str());
  if (r.walked) {
    PrintOut("  layout    %s: root directory at byte %" PRIu64 ", after a table of %" PRIu64 " bytes%s\n",
             LayoutName(r).c_str(), r.rootOffset, r.tableBytes, r.entryBytes == 4 ? " (32-bit entries)" : "");
  }
  // A medium no stick size matches needs a table of its own size, which
  // the layout line already names; only a stick size is worth saying here.
  const std::string need = r.needed ? ": the " + Mb(*r.needed) + " layout" : "";
  // `needed` is empty when no stick capacity matches the medium, and then the line ends after the
  // table size.
  PrintOut("  medium    %" PRIu64 " bytes, which need a table of %" PRIu64 " bytes%s\n", r.mediumBytes,
           r.neededTableBytes, need.c_str());
  if (r.walked) {
    // The console counts space in blocks of one 16 KiB cluster.
    PrintOut("  contents  %s, %s; %s used (%" PRIu64 " bytes), %s free (%" PRIu64 " bytes)\n",
             Plural(r.folders, "folder", "folders").c_str(), Plural(r.files, "file", "files").c_str(),
             Plural(r.usedClusters, "block", "blocks").c_str(), r.usedClusters * r.clusterBytes,
             Plural(r.freeClusters, "block", "blocks").c_str(), r.freeClusters * r.clusterBytes);
  }
  for (const FatxFinding& finding : r.findings) {
    // Both labels are padded to nine characters, so the descriptions start in the same column as
    // the values of the lines above.
    PrintOut("  %s %s\n", finding.Severity() == FatxSeverity::Damage ? "problem  " : "remark   ",
             Describe(finding).c_str());
  }
  if (r.findingsNotKept > 0) PrintOut("  problem   ... and %" PRIu32 " more\n", r.findingsNotKept);
  PrintOut("  verdict   %s\n", Verdict(device, r).c_str());
}

// Writes a bare number or null, without quotes, so a reader gets a JSON number.
std::string JsonCapacity(const std::optional<StickCapacity>& capacity) {
  return capacity ? Number(static_cast<std::uint64_t>(Megabytes(*capacity))) : "null";
}

std::string JsonOrNull(const char* text) { return text ? Json(text) : "null"; }

// The object is written piece by piece, and the comma or line break between two pieces belongs to
// the piece that prints it. Keep that in mind when moving or adding a field.
void PrintJson(const std::string& device, const FatxCheckResult& r) {
  PrintOut("{\"device\": %s, \"fatx\": %s", Json(device).c_str(), r.signature ? "true" : "false");
  // Without a signature the object ends here with "device" and "fatx" alone. Readers must look at
  // "fatx" before expecting any other key.
  if (!r.signature) {
    PrintOut("}\n");
    return;
  }
  PrintOut(", \"consistent\": %s, \"suitsMedium\": %s, \"walked\": %s, \"mediumBytes\": %" PRIu64 ",\n",
           r.Consistent() ? "true" : "false", r.SuitsMedium() ? "true" : "false", r.walked ? "true" : "false",
           r.mediumBytes);
  PrintOut(" \"header\": {\"volumeId\": %" PRIu32 ", \"sectorsPerCluster\": %" PRIu32 ", \"rootCluster\": %" PRIu32
           ", \"convention\": %s, \"clusterBytes\": %" PRIu64 ", \"clusterBytesAsMemoryUnit\": %" PRIu64
           ", \"clusterBytesAsPcLibrary\": %" PRIu64 "},\n",
           r.header.volumeId, r.header.sectorsPerCluster, r.header.rootCluster,
           JsonOrNull(ConventionName(r.clusterReading.convention)).c_str(), r.clusterBytes,
           r.clusterReading.asMemoryUnitBytes, r.clusterReading.asPcLibraryBytes);
  PrintOut(" \"layoutMegabytes\": %s, \"tableBytes\": %" PRIu64 ", \"entryBytes\": %" PRIu64
           ", \"rootOffset\": %" PRIu64 ", \"lastCluster\": %" PRIu32 ", \"neededMegabytes\": %s"
           ", \"neededTableBytes\": %" PRIu64 ",\n",
           JsonCapacity(r.carried).c_str(), r.tableBytes, r.entryBytes, r.rootOffset, r.lastCluster,
           JsonCapacity(r.needed).c_str(), r.neededTableBytes);
  PrintOut(" \"files\": %" PRIu32 ", \"folders\": %" PRIu32 ", \"usedClusters\": %" PRIu32
           ", \"freeClusters\": %" PRIu32 ", \"usedBytes\": %" PRIu64 ", \"freeBytes\": %" PRIu64 ",\n",
           r.files, r.folders, r.usedClusters, r.freeClusters, r.usedClusters * r.clusterBytes,
           r.freeClusters * r.clusterBytes);
  PrintOut(" \"damage\": %" PRIu32 ", \"remarks\": %" PRIu32 ", \"remarkBytes\": %" PRIu64 ",\n", r.damage,
           r.remarks, r.remarkBytes);
  PrintOut(" \"problems\": [");
  for (std::size_t i = 0; i < r.findings.size(); ++i) {
    const FatxFinding& f = r.findings[i];
    // The separator comes before every element but the first, so no comma trails the last one.
    // "path" holds the name as UTF-8, whereas "text" holds Describe's wording with bytes outside
    // printable ASCII already shown as \xNN, whose backslash Json then doubles.
    PrintOut("%s\n  {\"kind\": \"%s\", \"severity\": \"%s\", \"path\": %s, \"otherPath\": %s, \"cluster\": %" PRIu32
             ", \"count\": %" PRIu32 ", \"expected\": %" PRIu64 ", \"found\": %" PRIu64 ", \"heldBytes\": %" PRIu64
             ", \"text\": %s}",
             i == 0 ? "" : ",", KindName(f.problem), f.Severity() == FatxSeverity::Damage ? "damage" : "remark",
             Json(f.path).c_str(), Json(f.otherPath).c_str(), f.cluster, f.count, f.expected, f.found, f.heldBytes,
             Json(Describe(f)).c_str());
  }
  // With no findings the list closes at once as "[]"; otherwise the bracket goes on a line of its
  // own.
  PrintOut("%s], \"problemsNotListed\": %" PRIu32 ", \"verdict\": %s}\n", r.findings.empty() ? "" : "\n ",
           r.findingsNotKept, Json(Verdict(device, r)).c_str());
}

}  // namespace

// JSON comes first because PrintJson deals with a missing signature itself, while PrintText does
// not.
void PrintCheckReport(const std::string& device, const FatxCheckResult& result, bool json) {
  if (json) {
    PrintJson(device, result);
  } else if (!result.signature) {
    PrintOut("%s: no FATX\n", device.c_str());
  } else {
    PrintText(device, result);
  }
}

std::string CheckVerdictText(const std::string& device, const FatxCheckResult& result) {
  return result.signature ? Verdict(device, result) : "no FATX";
}

// Gives other commands the report's wording while Describe stays private to this file.
std::string DescribeFinding(const FatxFinding& finding) { return Describe(finding); }

// Only reports: the copying, or the decision not to copy, is the caller's. `leftOut` changes the
// wording and nothing else.
ExitCode ReportDamagedFiles(const std::string& drive, const std::vector<std::string>& files, bool leftOut) {
  const std::string count = Plural(files.size(), "file", "files");
  PrintErr("kallowen-cli: %s: %s whose clusters are damaged (other bytes than the file's); %s\n", drive.c_str(),
           count.c_str(), leftOut ? "left out, the rest copied" : "nothing written (add --damaged to copy the rest)");
  for (const std::string& file : files) PrintErr("  %s:%s\n", drive.c_str(), EscapeForDisplay(file).c_str());
  // The drive is quoted as one shell word here because this line holds a command meant to be
  // pasted; the lines above show it as given.
  PrintErr("kallowen-cli: `kallowen-cli check %s` lists what is wrong\n", ShellWord(drive).c_str());
  return kExitCheckFailed;
}

// Goes straight to Verdict without looking at the signature, so it is meant for a volume already
// known to be FATX. CheckVerdictText is the one that handles both cases.
void PrintCheckVerdict(const std::string& device, const FatxCheckResult& result) {
  PrintOut("checked %s: %s\n", device.c_str(), Verdict(device, result).c_str());
}

ExitCode CheckExitCode(const FatxCheckResult& result) {
  // Tested first so that a medium without FATX gets its own code instead of the one for a damaged
  // volume.
  if (!result.signature) return kExitNotFatx;
  return result.Consistent() && result.SuitsMedium() ? kExitOk : kExitCheckFailed;
}

}  // namespace kallowen::cli
