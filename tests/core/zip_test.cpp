// SPDX-License-Identifier: GPL-3.0-or-later
// The ZIP reader and writer: against each other, and against archives made and
// read by Debian's zip, unzip and python3's zipfile.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "core/little_endian.h"
#include "core/stdio_file.h"
#include "core/zip/zip_file.h"
#include "core/zip/zip_reader.h"
#include "core/zip/zip_writer.h"
#include "tests/support/temp_dir.h"
#ifndef _WIN32
#include "tests/support/run_program.h"
#endif

namespace kallowen::zip {
namespace {

using testing::PatternBytes;
using testing::ReadFileBytes;
using testing::TempDir;
using testing::WriteFileBytes;

// Repeats a 16-character line. The index i % 16 runs from 0 to 15, so the literal's closing NUL is
// never copied. The short period makes the text deflate very well, which the size check on the
// written archive relies on.
std::vector<std::uint8_t> TextBytes(std::size_t count) {
  std::vector<std::uint8_t> bytes(count);
  for (std::size_t i = 0; i < count; ++i) bytes[i] = static_cast<std::uint8_t>("saved game line\n"[i % 16]);
  return bytes;
}

// An entry's content read in pieces of `piece` bytes.
Outcome ReadAll(const ZipReader& archive, const ZipEntry& entry, std::vector<std::uint8_t>& content,
                std::size_t piece = 4096) {
  content.clear();
  // A fresh reader starts at the beginning of the entry, so the same entry can be read again with
  // another piece size. A read that succeeds with zero bytes marks the end. On a failure,
  // `content` keeps the pieces read before it.
  ZipEntryReader reader(archive, entry);
  std::vector<std::uint8_t> buffer(piece);
  for (;;) {
    std::size_t got = 0;
    if (Outcome read = reader.Read(buffer, got); !read.ok()) return read;
    if (got == 0) return Outcome::Success();
    content.insert(content.end(), buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(got));
  }
}

// name → content of every file in the archive at `path`; folders map to "/".
std::map<std::string, std::vector<std::uint8_t>> Contents(const std::string& path, std::size_t piece = 4096) {
  // The checks here are EXPECT because ASSERT can only be used in a function returning void. So a
  // failed open is reported and the function still returns a map. `file` is declared before
  // `reader` and therefore outlives it, which matters because the entries are read after Open has
  // returned.
  FileSource file;
  EXPECT_TRUE(file.Open(path).ok());
  ZipReader reader;
  const Outcome opened = reader.Open(file, path);
  EXPECT_TRUE(opened.ok()) << static_cast<int>(opened.status);
  std::map<std::string, std::vector<std::uint8_t>> contents;
  for (const ZipEntry& entry : reader.Entries()) {
    std::vector<std::uint8_t> content;
    if (!entry.isFolder) {
      const Outcome read = ReadAll(reader, entry, content, piece);
      EXPECT_TRUE(read.ok()) << entry.name << ": " << static_cast<int>(read.status);
    }
    // The one-byte marker keeps a folder distinct from an empty file, whose content is an empty
    // vector. Without it, a file that came back as a folder would compare equal.
    contents[entry.name] = entry.isFolder ? std::vector<std::uint8_t>{'/'} : content;
  }
  return contents;
}

// Opens the archive and then verifies the entries one by one, stopping at the first failure.
// Damage in an entry's data therefore reaches the caller just as a broken directory does, and the
// returned status does not say which of the steps refused.
Outcome OpenArchive(const std::string& path) {
  FileSource file;
  if (Outcome open = file.Open(path); !open.ok()) return open;
  ZipReader reader;
  if (Outcome opened = reader.Open(file, path); !opened.ok()) return opened;
  for (const ZipEntry& entry : reader.Entries()) {
    if (Outcome verified = VerifyEntry(reader, entry); !verified.ok()) return verified;
  }
  return Outcome::Success();
}

// The date packs the years since 1980, the month and the day: 1980 + 46, 12, 14. The time packs
// hours, minutes and two-second units: 14, 30 and 4 × 2 = 8 seconds. An odd second could not be
// expressed, so a changed stamp needs an even one to compare exactly.
constexpr DosStamp kStamp{46 << 9 | 12 << 5 | 14, 14 << 11 | 30 << 5 | 4};  // 2026-12-14 14:30:08

// Writes `files` (a trailing '/' makes a folder) into a new archive at `path`.
void WriteArchive(const std::string& path, const std::map<std::string, std::vector<std::uint8_t>>& files) {
  // A failed ASSERT leaves only this function and the calling test goes on, so a write error may
  // be followed by further failures when the archive is read. The map hands over its entries
  // sorted by name, so a folder comes before what it holds, and the order in a test's initializer
  // has no effect on the archive.
  StdioFile out;
  ASSERT_TRUE(out.Open(path, "w+b").ok());
  ZipWriter writer(out, path);
  for (const auto& [name, content] : files) {
    if (name.ends_with('/')) {
      // The slash is only this helper's mark for a folder, so it is cut off: "UDATA/4d530004/" is
      // passed on as "UDATA/4d530004". The reader gives the name back with the slash, which is why
      // the maps can be compared by the same keys.
      ASSERT_TRUE(writer.AddFolder(name.substr(0, name.size() - 1), kStamp).ok());
      continue;
    }
    ASSERT_TRUE(writer.BeginFile(name, kStamp, 0x02).ok());
    // In uneven pieces, as a volume hands a file over.
    for (std::size_t at = 0; at < content.size(); at += 10007) {
      // The last piece is cut to what is left: 300000 bytes go out as 29 pieces of 10007 and one
      // of 9797. For an empty file the loop does not run, so EndFile follows BeginFile with no
      // Write between them.
      const std::size_t part = std::min<std::size_t>(10007, content.size() - at);
      ASSERT_TRUE(writer.Write(std::span(content).subspan(at, part)).ok());
    }
    ASSERT_TRUE(writer.EndFile().ok());
  }
  // A ZIP archive ends with its central directory, which can only be completed once the entries
  // are done, so Finish comes after the loop and before the file is closed.
  ASSERT_TRUE(writer.Finish().ok());
  ASSERT_TRUE(out.Close().ok());
}

TEST(Zip, WhatTheWriterWritesReadsBackWholeInAnyPieceSize) {
  TempDir dir;
  const std::map<std::string, std::vector<std::uint8_t>> files{
      {"UDATA/", {}},
      {"UDATA/4d530004/", {}},
      {"UDATA/4d530004/empty.bin", {}},
      {"UDATA/4d530004/text.txt", TextBytes(300000)},
      {"UDATA/4d530004/noise.bin", PatternBytes(5 << 20, 3)},
  };
  WriteArchive(dir.File("out.zip"), files);
  // The reader's side of the comparison shows folders as "/", while `files` gives them no content,
  // so the folders are changed in a copy.
  std::map<std::string, std::vector<std::uint8_t>> expected = files;
  for (auto& [name, content] : expected) {
    if (name.ends_with('/')) content = {'/'};
  }
  for (std::size_t piece : {std::size_t{1} << 20, std::size_t{4096}, std::size_t{7}}) {
    // At 7 bytes the noise is still read to its end, in about 749,000 reads, and a failing read is
    // still reported. Only its content is left out of the comparison. The erase changes `expected`
    // for good, so 7 has to stay the last size in the list.
    if (piece == 7) expected.erase("UDATA/4d530004/noise.bin");
    auto got = Contents(dir.File("out.zip"), piece);
    if (piece == 7) got.erase("UDATA/4d530004/noise.bin");
    EXPECT_EQ(got, expected) << "pieces of " << piece;
  }
  // The limit is 5,242,880 bytes for the noise plus 30,000, a tenth of the text. If the noise does
  // not shrink, text stored as it is would bring the archive to at least 5,542,880 bytes and fail
  // here.
  EXPECT_LT(ReadFileBytes(dir.File("out.zip")).size(), (5u << 20) + 300000 / 10) << "the text was not deflated";
}

TEST(Zip, AnEntryWhoseDataIsDamagedFailsItsCheckWhileTheArchiveStillOpens) {
  TempDir dir;
  // The map puts noise.bin before text.txt, so the noise is the first entry. A local header takes
  // 30 bytes plus the name, here 18, so that entry's data starts at byte 48 at the earliest.
  WriteArchive(dir.File("a.zip"), {{"4d530004/text.txt", TextBytes(100000)}, {"4d530004/noise.bin", PatternBytes(70000)}});
  const auto whole = ReadFileBytes(dir.File("a.zip"));
  // Offsets into the first entry's deflated data, its middle, the second's (stored
  // data would show only at the CRC; deflated data trips the inflater or the CRC).
  for (std::size_t at : {std::size_t{60}, std::size_t{200}, whole.size() / 2}) {
    auto damaged = whole;
    // XOR with a nonzero value is certain to change the byte, whatever it held. Each round starts
    // from a fresh copy of `whole`, so exactly one byte is wrong at a time.
    damaged[at] ^= 0x55;
    WriteFileBytes(dir.File("b.zip"), damaged);
    EXPECT_EQ(OpenArchive(dir.File("b.zip")).status, Status::ArchiveBroken) << "byte " << at;
  }
}

TEST(Zip, RefusesWhatIsNoArchiveOrIsCutShort) {
  TempDir dir;
  WriteArchive(dir.File("a.zip"), {{"4d530004/noise.bin", PatternBytes(50000)}});
  const auto whole = ReadFileBytes(dir.File("a.zip"));
  // An end record without a comment is 22 bytes, so losing 5 leaves it incomplete. Dropping the
  // first 100 bytes keeps the directory but shifts what its offsets point to. In the last case the
  // 200-byte tail has room for the end record and the single central record (46 bytes plus an
  // 18-byte name), so the directory can be found while most of the data it describes is gone.
  const std::vector<std::pair<std::string, std::vector<std::uint8_t>>> cases{
      {"empty", {}},
      {"not an archive", PatternBytes(5000)},
      {"no end record", std::vector<std::uint8_t>(whole.begin(), whole.end() - 5)},
      {"no start", std::vector<std::uint8_t>(whole.begin() + 100, whole.end())},
      {"the middle missing",
       [&] {
         auto cut = std::vector<std::uint8_t>(whole.begin(), whole.begin() + 500);
         cut.insert(cut.end(), whole.end() - 200, whole.end());
         return cut;
       }()},
  };
  for (const auto& [what, bytes] : cases) {
    WriteFileBytes(dir.File("b.zip"), bytes);
    EXPECT_EQ(OpenArchive(dir.File("b.zip")).status, Status::ArchiveBroken) << what;
  }
}

TEST(Zip, EntriesWhoseLocalRecordsOverlapAreRefused) {
  // Two names reading one entry's data: a crafted archive that shows one
  // thing to a lister and unpacks another. Alike, so each name's sizes and
  // CRC fit the data it is sent to.
  TempDir dir;
  WriteArchive(dir.File("a.zip"), {{"4d530004/a.txt", TextBytes(3000)}, {"4d530004/b.txt", TextBytes(3000)}});
  const auto whole = ReadFileBytes(dir.File("a.zip"));
  std::vector<std::size_t> central;  // where each central record starts
  for (std::size_t at = 0; at + 4 <= whole.size(); ++at) {
    // The four bytes are the signature of a central directory record. Compressed data could
    // contain them by chance, so the count is asserted before the positions are used.
    if (whole[at] == 'P' && whole[at + 1] == 'K' && whole[at + 2] == 1 && whole[at + 3] == 2) central.push_back(at);
  }
  ASSERT_EQ(central.size(), 2u);
  // The four bytes at 42 in a central record give the offset of the entry's local header. The
  // records follow the order of writing, so central[0] belongs to a.txt.
  const std::uint32_t first = ReadLe32(&whole[central[0] + 42]);
  // The first offset sends b.txt to exactly a.txt's local record. The second lands inside that
  // record: 30 header bytes and a 14-byte name make 44, so 40 falls within the name.
  for (std::uint32_t offset : {first, first + 40}) {
    auto crafted = whole;
    WriteLe32(&crafted[central[1] + 42], offset);
    WriteFileBytes(dir.File("b.zip"), crafted);
    EXPECT_EQ(OpenArchive(dir.File("b.zip")).status, Status::ArchiveBroken) << "local record at " << offset;
  }
}

#ifndef _WIN32
using testing::RunProgram;

bool RunsWell(const std::vector<std::string>& argv, const std::string& directory = {}) {
  const testing::ProgramRun run = RunProgram(argv, directory);
  // The program's output is reported here, where it is still at hand. The returned bool lets the
  // caller stop its test with ASSERT_TRUE, as later steps need the files the program makes.
  EXPECT_EQ(run.exitCode, 0) << argv[0] << ": " << run.output;
  return run.exitCode == 0;
}

TEST(ZipWithOtherTools, UnzipTestsAndUnpacksWhatTheWriterWrites) {
  TempDir dir;
  const auto text = TextBytes(123457);
  const auto noise = PatternBytes(1 << 20, 5);
  WriteArchive(dir.File("out.zip"),
               {{"UDATA/", {}}, {"UDATA/4d530004/", {}}, {"UDATA/4d530004/a.txt", text},
                {"UDATA/4d530004/b.bin", noise}, {"UDATA/4d530004/empty", {}}});
  ASSERT_TRUE(RunsWell({"unzip", "-t", dir.File("out.zip")}));
  ASSERT_TRUE(RunsWell({"unzip", "-q", dir.File("out.zip"), "-d", dir.File("x")}));
  EXPECT_EQ(ReadFileBytes(dir.File("x/UDATA/4d530004/a.txt")), text);
  EXPECT_EQ(ReadFileBytes(dir.File("x/UDATA/4d530004/b.bin")), noise);
  EXPECT_TRUE(std::filesystem::is_regular_file(dir.File("x/UDATA/4d530004/empty")));
  // The time stamp as the DOS date and time carry it.
  const testing::ProgramRun info = RunProgram({"zipinfo", "-T", dir.File("out.zip"), "UDATA/4d530004/a.txt"});
  // zipinfo -T prints the time as yyyymmdd.hhmmss, so this is kStamp after a round trip through
  // its packed fields.
  EXPECT_NE(info.output.find("20261214.143008"), std::string::npos) << info.output;
}

TEST(ZipWithOtherTools, ReadsWhatZipAndPythonWriteStoredOrDeflated) {
  TempDir dir;
  std::filesystem::create_directories(dir.File("in/UDATA/4d530004/save 1"));
  const auto text = TextBytes(200001);
  const auto noise = PatternBytes(300000, 9);
  WriteFileBytes(dir.File("in/UDATA/4d530004/save 1/text.txt"), text);
  WriteFileBytes(dir.File("in/UDATA/4d530004/noise.bin"), noise);
  WriteFileBytes(dir.File("in/UDATA/4d530004/empty.bin"), {});
  // Run from inside "in", so the stored names begin with "UDATA" and match the keys looked up
  // below. The option 0 in the next command stores without compressing, which covers the reader's
  // other method.
  ASSERT_TRUE(RunsWell({"zip", "-qr", dir.File("deflated.zip"), "UDATA"}, dir.File("in")));
  ASSERT_TRUE(RunsWell({"zip", "-qr0", dir.File("stored.zip"), "UDATA"}, dir.File("in")));
  ASSERT_TRUE(RunsWell({"python3", "-c",
                   "import zipfile,sys\n"
                   "with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:\n"
                   "  z.write(sys.argv[2] + '/UDATA/4d530004/save 1/text.txt', 'UDATA/4d530004/save 1/text.txt')\n"
                   "  z.write(sys.argv[2] + '/UDATA/4d530004/noise.bin', 'UDATA/4d530004/noise.bin')\n"
                   "  z.writestr('UDATA/4d530004/empty.bin', b'')\n",
                   dir.File("python.zip"), dir.File("in")}));
  for (const char* archive : {"deflated.zip", "stored.zip", "python.zip"}) {
    auto got = Contents(dir.File(archive));
    EXPECT_EQ(got["UDATA/4d530004/save 1/text.txt"], text) << archive;
    EXPECT_EQ(got["UDATA/4d530004/noise.bin"], noise) << archive;
    // This has to come before the lookup on the next line: operator[] inserts an empty vector for
    // a missing key, so a lost file would pass as an empty one. The files are looked up by name
    // because zip -r also records folders, while the Python script adds only the three files.
    EXPECT_TRUE(got.contains("UDATA/4d530004/empty.bin")) << archive;
    EXPECT_TRUE(got["UDATA/4d530004/empty.bin"].empty()) << archive;
  }
}

TEST(ZipWithOtherTools, RefusesEncryptedSplitZip64AndOtherMethodsWithTheirOwnReason) {
  TempDir dir;
  std::filesystem::create_directories(dir.File("in/4d530004"));
  WriteFileBytes(dir.File("in/4d530004/noise.bin"), PatternBytes(200000, 4));
  ASSERT_TRUE(RunsWell({"zip", "-q", "-P", "secret", dir.File("encrypted.zip"), "4d530004/noise.bin"}, dir.File("in")));
  // The noise has to take more than 64 KiB in the archive for a second part to be needed. Only
  // split.zip is opened later; zip gives that name to the last part, which holds the directory.
  ASSERT_TRUE(RunsWell({"zip", "-q", "-s", "64k", dir.File("split.zip"), "4d530004/noise.bin"}, dir.File("in")));
  ASSERT_TRUE(RunsWell({"zip", "-q", "-Z", "bzip2", dir.File("bzip2.zip"), "4d530004/noise.bin"}, dir.File("in")));
  ASSERT_TRUE(RunsWell({"python3", "-c",
                   // Sizes and offsets past the limit go into ZIP64 records, as past 4 GiB.
                   "import zipfile,sys\n"
                   "zipfile.ZIP64_LIMIT = 100\n"
                   "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
                   "  z.writestr('4d530004/a.bin', b'x' * 1000)\n"
                   "  z.writestr('4d530004/b.bin', b'y' * 1000)\n",
                   dir.File("zip64.zip")}));
  const std::vector<std::pair<const char*, Status>> cases{
      {"encrypted.zip", Status::ArchiveEncrypted},
      {"split.zip", Status::ArchiveMultiDisk},
      {"bzip2.zip", Status::ArchiveMethod},
      {"zip64.zip", Status::ArchiveZip64},
  };
  for (const auto& [archive, status] : cases) {
    // The exact status is compared, so a refusal as merely broken would fail as well.
    EXPECT_EQ(OpenArchive(dir.File(archive)).status, status) << archive;
  }
}
#endif

}  // namespace
}  // namespace kallowen::zip
