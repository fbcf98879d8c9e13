// SPDX-License-Identifier: GPL-3.0-or-later
// Saves on a volume: the metadata files' names, the games-and-saves listing,
// and import and export of save archives, with archives made by Debian's zip
// and unzip, and every refusal leaving the volume's bytes as they were.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <tuple>

#include "core/fatx/volume.h"
#include "core/saves/save_archive.h"
#include "core/saves/save_meta.h"
#include "core/saves/saves_listing.h"
#include "core/stdio_file.h"
#include "core/zip/dos_time.h"
#include "core/zip/zip_writer.h"
#include "tests/support/byte_medium.h"
#include "tests/support/temp_dir.h"
#include "tests/support/zip_files.h"
#include "tests/support/text.h"
#ifndef _WIN32
#include "tests/support/run_program.h"
#endif

namespace kallowen {
namespace {

using testing::BytesOf;
using testing::CheckBytes;
using testing::MemoryByteMedium;
using testing::PatternBytes;
using testing::ReadFileBytes;
using testing::TempDir;
using testing::WriteFileBytes;
using testing::WriteZip;

// Widens each byte to a little-endian UTF-16 code unit by adding a zero high byte, so "One"
// becomes 4F 00 6E 00 65 00. This holds for ASCII alone: the bytes of a longer UTF-8 sequence
// would each turn into a character of their own. The text gets no byte-order mark; callers put it
// in front. The braces append two chars, so the zero is kept.
std::string Utf16(const std::string& ascii) {
  std::string out;
  for (char c : ascii) out += {c, '\0'};
  return out;
}

// Each case is a whole file's content, read for the key TitleName. The first group varies
// encoding, line ends and letter case and must still give the value; the rest must give no value
// rather than a damaged or partial one.
TEST(SaveMeta, ReadsTheKeysValueHoweverTheFileIsWritten) {
  const std::string bom = "\xFF\xFE";
  // The value beyond 16 bits ends in U+1F3C1, which UTF-16 stores as the pair D83C DFC1, so
  // reading must join two units to get the UTF-8 back. The unpaired case puts D800 straight before
  // "b"; its bytes need the explicit length 2 because they start with a zero, which would
  // otherwise end the string at once.
  const struct {
    const char* what;
    std::string file;
    // The value expected, in UTF-8 whatever the file's encoding. An empty value is nullopt as
    // well, so a caller cannot tell it from a missing key.
    std::optional<std::string> name;
  } cases[] = {
      {"as the console writes it", MakeMetaFile("TitleName", "Sarnvik Racing"), "Sarnvik Racing"},
      {"other lines around it", bom + Utf16("[Default]\r\nTitleName=Sarnvik Racing\r\nOther=x\r\n"), "Sarnvik Racing"},
      {"the first of two", bom + Utf16("TitleName=One\r\nTitleName=Two\r\n"), "One"},
      {"no byte-order mark, LF only", Utf16("TitleName=Sarnvik Racing\n"), "Sarnvik Racing"},
      {"no line end, an odd byte at the end", bom + Utf16("TitleName=Sarnvik Racing") + "\x41", "Sarnvik Racing"},
      {"key in other letter case", bom + Utf16("titlename=Sarnvik Racing\r\n"), "Sarnvik Racing"},
      {"outside ASCII, beyond 16 bits", MakeMetaFile("TitleName", "\xC5\x9Cnow T\xC3\xBCner \xF0\x9F\x8F\x81"),
       "\xC5\x9Cnow T\xC3\xBCner \xF0\x9F\x8F\x81"},
      {"UTF-8 with its mark", "\xEF\xBB\xBFTitleName=Sarnvik Racing\r\n", "Sarnvik Racing"},
      {"plain ASCII", "TitleName=Sarnvik Racing\r\n", "Sarnvik Racing"},
      {"no such key", MakeMetaFile("Name", "Sarnvik Racing"), std::nullopt},
      {"empty value", MakeMetaFile("TitleName", ""), std::nullopt},
      {"an unpaired surrogate", bom + Utf16("TitleName=a") + std::string("\x00\xD8", 2) + Utf16("b\r\n"), std::nullopt},
      {"a control character", bom + Utf16("TitleName=a\x01z\r\n"), std::nullopt},
      {"empty file", "", std::nullopt},
  };
  for (const auto& c : cases) {
    const std::vector<std::uint8_t> bytes = BytesOf(c.file);
    EXPECT_EQ(ReadMetaValue(bytes, "TitleName"), c.name) << c.what;
  }
  // Input with no structure at all must come back as no value, not as a stray string found
  // somewhere in it.
  const auto noise = PatternBytes(300, 2);
  EXPECT_EQ(ReadMetaValue(noise, "TitleName"), std::nullopt) << "random bytes";
}

TEST(SaveMeta, TitleIdsAreEightHexDigits) {
  EXPECT_TRUE(IsTitleId("4d530004"));
  EXPECT_TRUE(IsTitleId("4D530004"));
  // The near misses are seven digits, nine digits and a last letter just past f. UDATA matters
  // because archives may wrap their games in a folder of that name, which must not itself count as
  // a game.
  for (const char* not_one : {"4d53000", "4d5300045", "4d53000g", "", "UDATA"}) EXPECT_FALSE(IsTitleId(not_one)) << not_one;
}

// A fresh volume in memory, 32 MB unless said, opened for change.
struct Unit {
  // Formats before opening, since Open needs a FATX volume to find. The checks are EXPECT because
  // ASSERT returns from its function and cannot be used in a constructor; after a failure here the
  // test body still runs, on a volume that may not be open.
  explicit Unit(std::uint64_t bytes = 32u << 20) : medium(bytes) {
    EXPECT_TRUE(FormatFatx(medium, {.volumeId = 7, .convention = FatxConvention::MemoryUnit}).ok());
    EXPECT_TRUE(volume.Open(medium, FatxVolume::Mode::Change).ok());
  }
  // Declared before the volume so that it is built first and destroyed last. The open volume reads
  // and writes this medium, and tests compare its bytes to see whether an import changed anything.
  MemoryByteMedium medium;
  FatxVolume volume;
};

// The save tree the tests share, relative path → content; written under `root`.
std::map<std::string, std::vector<std::uint8_t>> SaveTree() {
  // Seven files in two games, with paths as they stand below UDATA. Other tests depend on the
  // details: the count of 7, the sizes 3000, 40000 and 17000, the empty file in a subfolder, and
  // the save 0123 having no SaveMeta.xbx. A change here must be carried into their expected
  // numbers.
  return {
      {"4d530004/TitleMeta.xbx", BytesOf(MakeMetaFile("TitleName", "Sarnvik Racing"))},
      {"4d530004/TitleImage.xbx", PatternBytes(3000, 1)},
      {"4d530004/A1B2C3D4E5F6/SaveMeta.xbx", BytesOf(MakeMetaFile("Name", "Lap record"))},
      {"4d530004/A1B2C3D4E5F6/savedata.dat", PatternBytes(40000, 2)},
      {"4d530004/A1B2C3D4E5F6/deep/empty.bin", {}},
      {"41560017/TitleMeta.xbx", BytesOf(MakeMetaFile("TitleName", "\xC5\x9Cnow T\xC3\xBCner"))},
      {"41560017/0123/data", PatternBytes(17000, 3)},
  };
}

// The parent folders are made before each file, since opening a file for writing does not create
// them. Folders that already exist are left as they are, so files sharing a save's folder cause no
// error.
void WriteTree(const std::filesystem::path& root) {
  for (const auto& [path, content] : SaveTree()) {
    std::filesystem::create_directories((root / path).parent_path());
    WriteFileBytes((root / path).string(), content);
  }
}

// The prefix is joined as it is, so it needs its own slash: "UDATA/" gives
// UDATA/4d530004/TitleMeta.xbx, and "" leaves the paths starting at the title id. Entries come in
// the map's sorted order.
std::vector<std::pair<std::string, std::vector<std::uint8_t>>> TreeAsEntries(const std::string& prefix) {
  std::vector<std::pair<std::string, std::vector<std::uint8_t>>> entries;
  for (const auto& [path, content] : SaveTree()) entries.emplace_back(prefix + path, content);
  return entries;
}

// The same tree is offered twice, once with the title ids at the top and once below a UDATA
// folder. Both must land at the same volume paths, so the wrapping folder must be recognised and
// dropped.
TEST(SaveArchive, AFolderImportsListsWithItsNamesAndExportsBackToTheSameFiles) {
  TempDir dir;
  WriteTree(dir.path() / "plain");
  WriteTree(dir.path() / "udata" / "UDATA");
  for (const char* source : {"plain", "udata"}) {
    Unit unit;
    ImportReport report;
    const Outcome imported = ImportSaves(unit.volume, dir.File(source), {}, report);
    ASSERT_TRUE(imported.ok()) << source << ": " << static_cast<int>(imported.status) << " " << imported.path;
    EXPECT_EQ(report.files, 7u) << source;
    // Compared as a set, so the test does not depend on the order in which the import meets the
    // two games.
    EXPECT_EQ(std::set<std::string>(report.titleIds.begin(), report.titleIds.end()),
              (std::set<std::string>{"4d530004", "41560017"}));
    EXPECT_TRUE(CheckBytes(unit.medium.Bytes()).Consistent()) << source;

    FatxEntry meta;
    ASSERT_TRUE(unit.volume.Stat("/4d530004/TitleMeta.xbx", meta).ok());
    EXPECT_EQ(meta.attributes, kFatxHidden | kFatxSystem) << "the dashboard shows .xbx files hidden or system only";
    // A file without the .xbx ending gets the plain archive attribute, so the hidden and system
    // bits are chosen by file name and not given to the whole save.
    ASSERT_TRUE(unit.volume.Stat("/4d530004/A1B2C3D4E5F6/savedata.dat", meta).ok());
    EXPECT_EQ(meta.attributes, kFatxArchive);
  }
}

TEST(SaveArchive, TheListingNamesGamesAndSavesAndFallsBackToNothingWithoutMetadata) {
  TempDir dir;
  WriteTree(dir.path() / "in");
  Unit unit;
  ImportReport report;
  ASSERT_TRUE(ImportSaves(unit.volume, dir.File("in"), {}, report).ok());
  // Two empty folders made past the import: "notagame" is not eight hex digits and must be missing
  // from the listing, while 0000000A is a valid title id and must be listed, with no name and no
  // saves.
  ASSERT_TRUE(unit.volume.MakeFolder("/notagame", {}).ok());
  ASSERT_TRUE(unit.volume.MakeFolder("/0000000A", {}).ok());

  std::vector<GameListing> games;
  ASSERT_TRUE(ListSaves(unit.volume, games).ok());
  // The map holds pointers into the vector, so the vector must stay unchanged while they are used.
  // The keys are the ids as the listing spells them, and a lookup with other letter case would add
  // a null pointer.
  std::map<std::string, const GameListing*> byId;
  for (const GameListing& game : games) byId[game.titleId] = &game;
  ASSERT_EQ(byId.size(), 3u) << "the folder that is no title id is no game";
  EXPECT_EQ(byId["4d530004"]->name, "Sarnvik Racing");
  // A game's size is the sum of its file contents: its own TitleMeta.xbx and the 3000-byte image,
  // then the save's SaveMeta.xbx and 40000 bytes. The empty file adds nothing, and neither folders
  // nor rounding up to clusters are counted.
  EXPECT_EQ(byId["4d530004"]->sizeBytes, SaveTree()["4d530004/TitleMeta.xbx"].size() + 3000 +
                                             SaveTree()["4d530004/A1B2C3D4E5F6/SaveMeta.xbx"].size() + 40000);
  ASSERT_EQ(byId["4d530004"]->saves.size(), 1u);
  EXPECT_EQ(byId["4d530004"]->saves[0].id, "A1B2C3D4E5F6");
  EXPECT_EQ(byId["4d530004"]->saves[0].name, "Lap record");
  EXPECT_EQ(byId["41560017"]->name, "\xC5\x9Cnow T\xC3\xBCner");
  ASSERT_EQ(byId["41560017"]->saves.size(), 1u);
  EXPECT_EQ(byId["41560017"]->saves[0].name, "") << "a save without SaveMeta.xbx";
  EXPECT_EQ(byId["41560017"]->saves[0].sizeBytes, 17000u);
  EXPECT_EQ(byId["0000000A"]->name, "");
  EXPECT_TRUE(byId["0000000A"]->saves.empty());
}

// A game's SaveImage.xbx (in its title folder) is the picture of each of its
// saves that has none of its own, as the dashboard shows them.
TEST(SaveArchive, ASaveWithoutAPictureShowsItsGamesSaveImage) {
  TempDir dir;
  const std::vector<std::uint8_t> games = PatternBytes(900, 4);
  const std::vector<std::uint8_t> own = PatternBytes(700, 5);
  // The flag beside each picture tells whether it was borrowed from the game. With no picture at
  // all it must be false, which also holds for the 70 KiB image (71680 bytes): too large to use,
  // it is treated as if the game had none, while the 900-byte one is taken.
  const struct {
    const char* what;
    std::vector<std::pair<std::string, std::vector<std::uint8_t>>> files;
    std::map<std::string, std::pair<std::vector<std::uint8_t>, bool>> pictures;  // save → picture, the game's
  } cases[] = {
      {"the game's for the save without one",
       {{"4d530004/SaveImage.xbx", games}, {"4d530004/S1/d", {1}}, {"4d530004/S2/SaveImage.xbx", own}},
       {{"S1", {games, true}}, {"S2", {own, false}}}},
      {"neither", {{"4d530004/S1/d", {1}}}, {{"S1", {{}, false}}}},
      {"the game's too large", {{"4d530004/SaveImage.xbx", PatternBytes(70 * 1024, 6)}, {"4d530004/S1/d", {1}}},
       {{"S1", {{}, false}}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WriteZip(dir.File("p.zip"), c.files);
    // A new volume for each case, since the cases share the title id and save S1 and would
    // otherwise clash or inherit the previous case's SaveImage.xbx.
    Unit unit;
    ImportReport report;
    ASSERT_TRUE(ImportSaves(unit.volume, dir.File("p.zip"), {}, report).ok());
    std::vector<GameListing> listed;
    ASSERT_TRUE(ListSaves(unit.volume, listed).ok());
    ASSERT_EQ(listed.size(), 1u);
    for (const SaveListing& save : listed[0].saves) {
      // Stops the test on a save the case does not name, because the lookups below would throw for
      // a missing key.
      ASSERT_TRUE(c.pictures.contains(save.id)) << save.id;
      EXPECT_EQ(save.picture, c.pictures.at(save.id).first) << save.id;
      EXPECT_EQ(save.pictureIsTheGames, c.pictures.at(save.id).second) << save.id;
    }
  }
}

// A save's folder alone goes into the game named, made when missing, its files
// with the attributes an import gives (the dashboard shows .xbx files only hidden or system).
TEST(SaveArchive, ASaveFolderAloneGoesIntoTheGameNamed) {
  TempDir dir;
  std::filesystem::create_directories(dir.path() / "62D648EBF155");
  WriteFileBytes(dir.File("62D648EBF155/SaveMeta.xbx"), BytesOf(MakeMetaFile("Name", "Hack")));
  WriteFileBytes(dir.File("62D648EBF155/MASave.sav"), PatternBytes(5000, 7));
  Unit unit;
  ImportReport report;
  // Without a game named, the folder's content is two files at the top with no title id above
  // them, so there is nowhere to put them. Both are reported as left out, in name order, and the
  // import fails instead of succeeding with nothing done.
  ASSERT_EQ(ImportSaves(unit.volume, dir.File("62D648EBF155"), {}, report).status, Status::NotASave);
  EXPECT_EQ(report.leftOut, (std::vector<std::string>{"MASave.sav", "SaveMeta.xbx"}));
  // The title id comes from the option and the save's id from the source folder's own name, giving
  // /4d530017/62D648EBF155. The game's folder is not there yet, as the refused import before wrote
  // nothing.
  ASSERT_TRUE(ImportSaves(unit.volume, dir.File("62D648EBF155"), {.game = "4d530017"}, report).ok());
  EXPECT_EQ(report.written, (std::vector<SaveId>{{"4d530017", "62D648EBF155"}}));
  FatxEntry meta, data;
  ASSERT_TRUE(unit.volume.Stat("/4d530017/62D648EBF155/SaveMeta.xbx", meta).ok());
  ASSERT_TRUE(unit.volume.Stat("/4d530017/62D648EBF155/MASave.sav", data).ok());
  EXPECT_EQ(meta.attributes, kFatxHidden | kFatxSystem);
  EXPECT_EQ(data.attributes, kFatxArchive);
  EXPECT_TRUE(CheckBytes(unit.medium.Bytes()).Consistent());
}

// A replaced save takes its archive's time, older or newer, and a clash tells
// both copies' times.
TEST(SaveArchive, AReplacedSaveTakesItsArchivesTimeAndAClashTellsBoth) {
  TempDir dir;
  // Makes the archive's stamp by way of a FATX stamp, at noon on the given day, so that the time
  // put into the archive can be compared with the one later read from the volume.
  const auto at = [](int year, int month, int day) {
    const FatxStamp stamp = FatxStamp::FromCivil({year, month, day, 12, 0, 0});
    return zip::DosStampFromFatx(stamp.date, stamp.time);
  };
  // Writes a one-save archive whose folder and file carry the same stamp. The order is fixed: a
  // file is begun, written and ended before Finish completes the archive, and the file is closed
  // before an import reads it. The seed changes the 100 bytes but not their number, so two such
  // archives clash by content. A failed ASSERT leaves only this lambda, and the test goes on.
  const auto write = [&](const std::string& path, zip::DosStamp stamp, std::uint8_t seed) {
    StdioFile out;
    ASSERT_TRUE(out.Open(path, "w+b").ok());
    zip::ZipWriter writer(out, path);
    ASSERT_TRUE(writer.AddFolder("4d530004/S1/", stamp).ok());
    ASSERT_TRUE(writer.BeginFile("4d530004/S1/d.bin", stamp).ok());
    ASSERT_TRUE(writer.Write(PatternBytes(100, seed)).ok());
    ASSERT_TRUE(writer.EndFile().ok());
    ASSERT_TRUE(writer.Finish().ok());
    ASSERT_TRUE(out.Close().ok());
  };
  write(dir.File("new.zip"), at(2018, 3, 1), 1);
  write(dir.File("old.zip"), at(2017, 6, 12), 2);
  Unit unit;
  ImportReport report;
  ASSERT_TRUE(ImportSaves(unit.volume, dir.File("new.zip"), {}, report).ok());
  // The refusal still fills the report: one clash for S1, holding the volume's stamp from 2018 and
  // the archive's from 2017, so that a caller can show both before asking what to do.
  ASSERT_EQ(ImportSaves(unit.volume, dir.File("old.zip"), {}, report).status, Status::AlreadyExists);
  ASSERT_EQ(report.clashes.size(), 1u);
  EXPECT_EQ(report.clashes[0].unitStamp.ToCivil().year, 2018);
  EXPECT_EQ(report.clashes[0].archiveStamp.ToCivil().year, 2017);
  ASSERT_TRUE(ImportSaves(unit.volume, dir.File("old.zip"), {.replace = true}, report).ok());
  FatxEntry save;
  ASSERT_TRUE(unit.volume.Stat("/4d530004/S1", save).ok());
  // Read from the save's folder, not from its file. The stamp goes back from 2018 to 2017, so
  // replacing does not keep the newer of the two times.
  const CivilTime civil = save.times.modified.ToCivil();
  EXPECT_EQ(std::make_tuple(civil.year, civil.month, civil.day), std::make_tuple(2017, 6, 12)) << "the archive's";
  EXPECT_TRUE(CheckBytes(unit.medium.Bytes()).Consistent());
}

// Asked to stop (Ctrl+C), an import stops where one save ends: the saves
// before are whole, the folders made for those not begun are gone again.
TEST(SaveArchive, AStopComesAtASavesEdge) {
  TempDir dir;
  WriteZip(dir.File("three.zip"), {{"4d530004/TitleMeta.xbx", BytesOf(MakeMetaFile("TitleName", "Sarnvik"))},
                                   {"4d530004/S1/d.bin", PatternBytes(100, 1)},
                                   {"4d530004/S1/deep/e.bin", PatternBytes(100, 2)},
                                   {"4d530004/S2/d.bin", PatternBytes(100, 3)},
                                   {"4d530004/S3/d.bin", PatternBytes(100, 4)}});
  // The import asks once before its first write and again at each edge. Stopping at question 1
  // leaves nothing, at 2 the game's own file, at 3 also S1, and at 4 also S2. S3 is never begun in
  // these cases.
  for (const int stopAt : {1, 2, 3, 4}) {
    SCOPED_TRACE(stopAt);
    Unit unit;
    const std::vector<std::uint8_t> before = unit.medium.Bytes();
    int asked = 0;
    ImportOptions options;
    // True at one question alone and false again afterwards, so an import that ignored the answer
    // and asked later would carry on and fail the test.
    options.stopRequested = [&] { return ++asked == stopAt; };
    ImportReport report;
    const Outcome outcome = ImportSaves(unit.volume, dir.File("three.zip"), options, report);
    EXPECT_EQ(outcome.status, Status::Stopped);
    // The flag stays false because each stop falls between saves, with no save left half written.
    EXPECT_FALSE(report.cutShort);
    if (stopAt == 1) {
      EXPECT_TRUE(unit.medium.Bytes() == before) << "asked before the first write: nothing written";
      EXPECT_TRUE(report.written.empty());
      continue;
    }
    std::vector<SaveId> whole;
    // Lists the saves finished before the stop, S1 up to S(stopAt - 2): none for 2, S1 for 3, S1
    // and S2 for 4. For 2 the list is empty, and the game is then reported with an empty save id.
    for (int save = 1; save < stopAt - 1; ++save) whole.push_back({"4d530004", "S" + std::to_string(save)});
    if (whole.empty()) whole.push_back({"4d530004", ""});  // the game's folder, made with no save
    EXPECT_EQ(report.written, whole);
    std::vector<std::string> onUnit;
    // Returning true keeps the walk going. The paths collected are those below the game's folder,
    // without the folder itself, and an empty folder left behind for S2 or S3 would show up here
    // as an extra path.
    ASSERT_TRUE(unit.volume.Walk("/4d530004", [&](const std::string& path, const FatxEntry&) {
      onUnit.push_back(path);
      return true;
    }).ok());
    std::vector<std::string> expected{"/4d530004/TitleMeta.xbx"};
    if (stopAt > 2) expected.insert(expected.end(), {"/4d530004/S1", "/4d530004/S1/d.bin", "/4d530004/S1/deep",
                                                      "/4d530004/S1/deep/e.bin"});
    if (stopAt > 3) expected.insert(expected.end(), {"/4d530004/S2", "/4d530004/S2/d.bin"});
    // Both lists are sorted so that the comparison does not depend on the order of the walk.
    std::sort(onUnit.begin(), onUnit.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(onUnit, expected);
    EXPECT_TRUE(CheckBytes(unit.medium.Bytes()).Consistent());
  }
}

// Each archive is refused with its reason and the volume's bytes stay as they were.
TEST(SaveArchive, RefusalsChangeNothing) {
  TempDir dir;
  WriteZip(dir.File("good.zip"), TreeAsEntries("UDATA/"));
  // One character more than the 42 that a FATX name can hold.
  const std::string tooLong(43, 'n');
  // Six folder names of 40 characters, each short enough for FATX, make a path of 9 + 6 * 41 + 1 =
  // 256 characters. The refusal can therefore come from the length of the whole path alone.
  const std::string deep = "4d530004/" + std::string(40, 'd') + "/" + std::string(40, 'e') + "/" +
                           std::string(40, 'f') + "/" + std::string(40, 'g') + "/" + std::string(40, 'h') + "/" +
                           std::string(40, 'i') + "/x";
  // Several cases put a sound entry before the bad one, to show that one bad entry refuses the
  // whole archive. The file given twice becomes the same path once UDATA is dropped and letter
  // case ignored. The climb below notes is refused although files outside a title folder are
  // otherwise just left out. The save that differs clashes with savedata.dat from good.zip, which
  // has to be imported first.
  const struct {
    const char* what;
    std::vector<std::pair<std::string, std::vector<std::uint8_t>>> entries;
    Status status;
  } cases[] = {
      {"climbs out", {{"UDATA/4d530004/ok.bin", {1}}, {"UDATA/4d530004/../../evil", {1}}}, Status::UnsafePath},
      {"climbs out, backslashes", {{"4d530004\\..\\..\\evil", {1}}}, Status::UnsafePath},
      {"absolute", {{"/4d530004/x", {1}}}, Status::UnsafePath},
      {"a drive letter", {{"C:/4d530004/x", {1}}}, Status::UnsafePath},
      {"a name too long", {{"UDATA/4d530004/" + tooLong, {1}}}, Status::BadName},
      {"a character FATX has not", {{"4d530004/a*b", {1}}}, Status::BadName},
      {"a path too long", {{deep, {1}}}, Status::PathTooLong},
      {"nothing of a game", {{"readme.txt", {1}}, {"UDATA/notes.nfo", {1}}}, Status::NotASave},
      {"a climb outside the games", {{"UDATA/4d530004/ok.bin", {1}}, {"notes/../../x.txt", {1}}}, Status::UnsafePath},
      {"a file twice", {{"4d530004/a.bin", {1}}, {"UDATA/4D530004/A.BIN", {2}}}, Status::AlreadyExists},
      {"a save's file that differs", {{"UDATA/4d530004/A1B2C3D4E5F6/savedata.dat", {1}}}, Status::AlreadyExists},
  };
  // One volume serves all the cases, which works because each refusal must leave it byte for byte
  // the same. If one case did write, the cases after it would fail as well, so look at the first
  // failure.
  Unit unit;
  ImportReport report;
  ASSERT_TRUE(ImportSaves(unit.volume, dir.File("good.zip"), {}, report).ok());
  const std::vector<std::uint8_t> before = unit.medium.Bytes();
  for (const auto& c : cases) {
    WriteZip(dir.File("bad.zip"), c.entries);
    const Outcome outcome = ImportSaves(unit.volume, dir.File("bad.zip"), {}, report);
    EXPECT_EQ(outcome.status, c.status) << c.what << ": " << outcome.path;
    EXPECT_TRUE(unit.medium.Bytes() == before) << c.what;
  }

  // Damaged archives: the last entry's data (found only by inflating it), the
  // central directory, and a declared size larger than the volume's free space.
  const auto good = ReadFileBytes(dir.File("good.zip"));
  // The end record takes the last 22 bytes, so losing 30 removes it and the last 8 bytes of the
  // central directory, and the archive can no longer be listed.
  const std::vector<std::uint8_t> cut(good.begin(), good.end() - 30);
  WriteZip(dir.File("one.zip"), {{"55550000/big.bin", PatternBytes(20000, 8)}});
  auto oneHuge = ReadFileBytes(dir.File("one.zip"));
  // The central directory's uncompressed size of the only entry: end record
  // (22 bytes) + central header (46 + name) back from the end, field at 24.
  const std::size_t central = oneHuge.size() - 22 - (46 + std::string("55550000/big.bin").size());
  // The field is little-endian, so its fourth byte is the highest: 20000 (0x00004E20) becomes
  // 0x7F004E20, far beyond a 32 MiB volume. The stored data stays sound, so the refusal must rest
  // on the declared size, before anything is inflated onto the volume.
  oneHuge[central + 24 + 3] = 0x7F;  // about 2 GiB
  auto oneDamaged = ReadFileBytes(dir.File("one.zip"));
  // The local header takes 30 bytes and the name 55550000/big.bin 16, so the flipped byte lies
  // deep in the entry's data. The headers still read correctly, and the damage shows only when the
  // content is checked.
  oneDamaged[30 + 16 + 10000] ^= 0xFF;
  const std::vector<std::pair<const char*, std::pair<std::vector<std::uint8_t>, Status>>> damaged{
      {"cut short", {cut, Status::ArchiveBroken}},
      {"data damaged", {oneDamaged, Status::ArchiveBroken}},
      {"a size beyond the free space", {oneHuge, Status::VolumeFull}},
  };
  for (const auto& [what, bytesAndStatus] : damaged) {
    WriteFileBytes(dir.File("bad.zip"), bytesAndStatus.first);
    const Outcome outcome = ImportSaves(unit.volume, dir.File("bad.zip"), {}, report);
    EXPECT_EQ(outcome.status, bytesAndStatus.second) << what << ": " << outcome.path;
    EXPECT_TRUE(unit.medium.Bytes() == before) << what;
  }
}

TEST(SaveArchive, ReplaceTakesTheArchivesFilesAndKeepsTheRest) {
  TempDir dir;
  WriteZip(dir.File("first.zip"), TreeAsEntries(""));
  WriteZip(dir.File("second.zip"), {{"UDATA/4d530004/A1B2C3D4E5F6/savedata.dat", PatternBytes(70000, 9)},
                                    {"UDATA/4d530004/B0000000/savedata.dat", PatternBytes(10, 9)}});
  Unit unit;
  ImportReport report;
  ASSERT_TRUE(ImportSaves(unit.volume, dir.File("first.zip"), {}, report).ok());
  // The same archive is first tried without permission to replace, and the refusal must leave the
  // volume fit for the second try.
  EXPECT_EQ(ImportSaves(unit.volume, dir.File("second.zip"), {}, report).status, Status::AlreadyExists);
  ASSERT_TRUE(ImportSaves(unit.volume, dir.File("second.zip"), {.replace = true, .progress = {}}, report).ok());
  // Both files of the archive are written, savedata.dat and the new save's file. Only the first
  // had a counterpart on the volume, so one counts as replaced.
  EXPECT_EQ(report.files, 2u);
  EXPECT_EQ(report.replaced, 1u);
  testing::MemorySink sink;
  ASSERT_TRUE(unit.volume.ReadFile("/4d530004/A1B2C3D4E5F6/savedata.dat", sink).ok());
  EXPECT_EQ(sink.bytes, PatternBytes(70000, 9));
  // The replaced save is the archive's whole: what only the volume's had is gone.
  FatxEntry entry;
  EXPECT_EQ(unit.volume.Stat("/4d530004/A1B2C3D4E5F6/SaveMeta.xbx", entry).status, Status::NotFound);
  EXPECT_EQ(unit.volume.Stat("/4d530004/A1B2C3D4E5F6/deep", entry).status, Status::NotFound);
  // The volume's copy alone held two files, SaveMeta.xbx and deep/empty.bin. Its savedata.dat has
  // a counterpart in the archive and is counted as replaced instead.
  EXPECT_EQ(report.removed, 2u);
  // The rest of the volume stays: the game's own files, the other game.
  EXPECT_TRUE(unit.volume.Stat("/4d530004/TitleImage.xbx", entry).ok());
  EXPECT_TRUE(unit.volume.Stat("/41560017/0123/data", entry).ok());
  EXPECT_TRUE(CheckBytes(unit.medium.Bytes()).Consistent());
}

// Each clashing save decided on its own: replaced (the archive's whole save),
// kept (nothing of the archive's copy written), or undecided, which refuses
// the whole import naming every such save. A save the volume lacks is added
// without a question, as is a game's second save beside its first.
TEST(SaveArchive, EachClashingSaveIsReplacedOrKeptAsChosen) {
  TempDir dir;
  const auto p = [](std::size_t size, std::uint8_t seed) { return PatternBytes(size, seed); };
  const std::vector<std::uint8_t> meta = BytesOf(MakeMetaFile("TitleName", "Sarnvik Racing"));
  WriteZip(dir.File("first.zip"), {{"4d530004/TitleMeta.xbx", meta},
                                   {"4d530004/S1/data.bin", p(100, 1)},
                                   {"4d530004/S1/old.bin", p(50, 2)},
                                   {"4d530004/S1/extra/x.bin", p(10, 3)},
                                   {"4d530004/S2/data.bin", p(100, 4)}});
  // S1 differs from the volume in content but not in size, S2 in both, and S3 is new. One archive
  // thus exercises the byte comparison, the size comparison and the plain addition.
  WriteZip(dir.File("clash.zip"), {{"UDATA/4d530004/TitleMeta.xbx", meta},
                                   {"UDATA/4d530004/S1/data.bin", p(100, 5)},  // the same size, other bytes
                                   {"UDATA/4d530004/S2/data.bin", p(200, 6)},
                                   {"UDATA/4d530004/S2/new.bin", p(10, 7)},
                                   {"UDATA/4d530004/S3/data.bin", p(30, 8)}});
  // Holds nothing but the two clashing saves, so keeping both leaves the import with no work at
  // all.
  WriteZip(dir.File("clashes.zip"), {{"4d530004/S1/data.bin", p(100, 5)}, {"4d530004/S2/data.bin", p(200, 6)}});
  // Its TitleMeta.xbx differs from the volume's, which must neither count as a clash nor overwrite
  // the name already there.
  WriteZip(dir.File("second.zip"), {{"4d530004/TitleMeta.xbx", BytesOf(MakeMetaFile("TitleName", "Other"))},
                                    {"4d530004/S3/data.bin", p(30, 8)}});
  using Files = std::map<std::string, std::optional<std::vector<std::uint8_t>>>;  // nullopt: not there
  // The files expected after an import that changes nothing. Paths of the archives that must not
  // appear are listed too, as nullopt, so that an unwanted write is noticed.
  const Files original{{"S1/data.bin", p(100, 1)}, {"S1/old.bin", p(50, 2)}, {"S1/extra/x.bin", p(10, 3)},
                       {"S2/data.bin", p(100, 4)}, {"S2/new.bin", std::nullopt}, {"S3/data.bin", std::nullopt}};
  // Copies the original state and overrides the paths given: naming S3/data.bin with bytes expects
  // it to be added, naming S1/old.bin with nullopt expects it gone. Paths not named keep their
  // original expectation.
  const auto with = [&](Files changes) {
    Files files = original;
    for (auto& [path, content] : changes) files[path] = std::move(content);
    return files;
  };
  // The clashes listed are those still undecided, so a decision for S1 leaves S2 alone in the
  // list. Ids match in any letter case, yet the report gives them as the volume spells them. Where
  // replace is set and a save is also in keepSaves, keeping wins.
  const struct {
    const char* what;
    const char* archive;
    ImportOptions options;
    Status status;
    std::vector<std::string> clashes;
    std::set<std::string> written;
    Files files;
  } cases[] = {
      {"undecided: every clash listed", "clash.zip", {}, Status::AlreadyExists,
       {"/4d530004/S1", "/4d530004/S2"}, {}, original},
      {"one decided, the other still refuses", "clash.zip", {.replaceSaves = {{"4d530004", "S1"}}},
       Status::AlreadyExists, {"/4d530004/S2"}, {}, original},
      {"replace one, keep the other (names in any case)", "clash.zip",
       {.replaceSaves = {{"4D530004", "s1"}}, .keepSaves = {{"4d530004", "S2"}}}, Status::Ok, {},
       {"/4d530004/S1", "/4d530004/S3"},
       with({{"S1/data.bin", p(100, 5)}, {"S1/old.bin", std::nullopt}, {"S1/extra/x.bin", std::nullopt},
             {"S3/data.bin", p(30, 8)}})},
      {"keep both", "clash.zip", {.keepSaves = {{"4d530004", "S1"}, {"4d530004", "S2"}}}, Status::Ok, {},
       {"/4d530004/S3"}, with({{"S3/data.bin", p(30, 8)}})},
      {"replace every save", "clash.zip", {.replace = true}, Status::Ok, {},
       {"/4d530004/S1", "/4d530004/S2", "/4d530004/S3"},
       with({{"S1/data.bin", p(100, 5)}, {"S1/old.bin", std::nullopt}, {"S1/extra/x.bin", std::nullopt},
             {"S2/data.bin", p(200, 6)}, {"S2/new.bin", p(10, 7)}, {"S3/data.bin", p(30, 8)}})},
      {"keep all, nothing else new: nothing written", "clashes.zip",
       {.replace = true, .keepSaves = {{"4d530004", "S1"}, {"4d530004", "S2"}}}, Status::Ok, {}, {}, original},
      {"a second save beside the first, nothing asked", "second.zip", {}, Status::Ok, {}, {"/4d530004/S3"},
       with({{"S3/data.bin", p(30, 8)}})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Unit unit;
    ImportReport report;
    ASSERT_TRUE(ImportSaves(unit.volume, dir.File("first.zip"), {}, report).ok());
    const std::vector<std::uint8_t> before = unit.medium.Bytes();
    const Outcome outcome = ImportSaves(unit.volume, dir.File(c.archive), c.options, report);
    EXPECT_EQ(outcome.status, c.status) << outcome.path;
    std::vector<std::string> clashes;
    for (const ImportClash& clash : report.clashes) {
      // A case that succeeds reports no clashes, so the checks in this loop concern the refused
      // imports.
      EXPECT_EQ(clash.kind, ClashKind::SaveDiffers);
      EXPECT_EQ(clash.file, clash.save.VolumePath() + "/data.bin") << "the file that differs";
      // Both copies' sizes, each save's files together: on the unit, in the archive.
      const std::map<std::string, std::pair<std::uint64_t, std::uint64_t>> sizes{{"/4d530004/S1", {160, 100}},
                                                                                 {"/4d530004/S2", {100, 210}}};
      // S1 has 100 + 50 + 10 = 160 bytes on the unit against 100 in the archive; S2 has 100
      // against 200 + 10 = 210. Files that exist on one side only are thus part of that side's
      // sum.
      EXPECT_EQ(std::pair(clash.unitBytes, clash.archiveBytes), sizes.at(clash.save.VolumePath()));
      clashes.push_back(clash.save.VolumePath());
    }
    EXPECT_EQ(clashes, c.clashes);
    if (!outcome.ok()) {
      // The outcome has room for one path and gives the first clash; the full list is in the
      // report.
      EXPECT_EQ(outcome.path, c.clashes.front());
      EXPECT_TRUE(unit.medium.Bytes() == before) << "nothing written";
      continue;
    }
    std::set<std::string> written;
    for (const SaveId& save : report.written) written.insert(save.VolumePath());
    EXPECT_EQ(written, c.written);
    // Success with nothing to write must be as quiet as a refusal: not even a time on the volume
    // may change.
    if (c.written.empty()) {
      EXPECT_TRUE(unit.medium.Bytes() == before) << "nothing written";
    }
    for (const auto& [path, content] : c.files) {
      testing::MemorySink sink;
      const Outcome read = unit.volume.ReadFile("/4d530004/" + path, sink);
      if (!content) {
        EXPECT_EQ(read.status, Status::NotFound) << path;
      } else {
        ASSERT_TRUE(read.ok()) << path;
        EXPECT_TRUE(sink.bytes == *content) << path;
      }
    }
    testing::MemorySink title;
    ASSERT_TRUE(unit.volume.ReadFile("/4d530004/TitleMeta.xbx", title).ok());
    EXPECT_EQ(title.bytes, meta) << "a game's own file keeps the volume's copy";
    EXPECT_TRUE(CheckBytes(unit.medium.Bytes()).Consistent());
  }
}

// Up to 32 MiB of an archive's content is inflated once, into memory, checked
// and written from there; past that every entry is inflated twice, once to
// check it and once to write it. Both ways a damaged entry behind a large sound
// one is found before the first write, and a sound archive lands whole.
TEST(SaveArchive, ArchivesBelowAndPastTheInMemoryBoundAreCheckedWholeFirst) {
  TempDir dir;
  const std::string lastName = "4d530004/S1/last.bin";
  const std::vector<std::uint8_t> last = PatternBytes(20000, 4);
  // The second entry adds 20000 bytes. With 1 MiB before it the total stays under the 32 MiB
  // bound, while 33 MiB alone is past it. If the bound moves, these sizes must still fall on
  // either side of it.
  const struct {
    const char* what;
    std::size_t bigBytes;
  } cases[] = {
      {"inflated once, into memory", std::size_t{1} << 20},
      {"inflated twice, past the bound", std::size_t{33} << 20},
  };
  for (const auto& c : cases) {
    const std::vector<std::uint8_t> big(c.bigBytes, 0);  // deflates to a thousandth of that
    WriteZip(dir.File("in.zip"), {{"4d530004/S1/big.bin", big}, {lastName, last}});
    std::vector<std::uint8_t> damaged = ReadFileBytes(dir.File("in.zip"));
    // The first copy of the name is the local header's; the data follows it.
    const auto name = std::search(damaged.begin(), damaged.end(), lastName.begin(), lastName.end());
    ASSERT_NE(name, damaged.end());
    *(name + static_cast<std::ptrdiff_t>(lastName.size()) + 10000) ^= 0xFF;
    WriteFileBytes(dir.File("damaged.zip"), damaged);

    // The default 32 MiB volume could not hold the 33 MiB file, and the import would then be
    // refused for space instead of for the damage.
    Unit unit(64u << 20);
    const std::vector<std::uint8_t> before = unit.medium.Bytes();
    ImportReport report;
    EXPECT_EQ(ImportSaves(unit.volume, dir.File("damaged.zip"), {}, report).status, Status::ArchiveBroken) << c.what;
    EXPECT_TRUE(unit.medium.Bytes() == before) << c.what;

    std::uint64_t done = 0;
    // Keeps the last running total reported. It refers to the local variable above, so the options
    // must not be used beyond this loop's body.
    const ImportOptions counted{.replace = false, .progress = [&](std::uint64_t bytes, std::uint64_t) { done = bytes; }};
    ASSERT_TRUE(ImportSaves(unit.volume, dir.File("in.zip"), counted, report).ok()) << c.what;
    EXPECT_EQ(report.files, 2u) << c.what;
    // Progress counts each byte of content once, even where an entry is inflated twice: in the
    // large case the last total is 34603008 + 20000 = 34623008.
    EXPECT_EQ(done, big.size() + last.size()) << c.what;
    // The pairs hold pointers to the contents, which spares a copy of the 33 MiB vector.
    for (const auto& [path, content] : {std::pair{"/4d530004/S1/big.bin", &big}, std::pair{"/4d530004/S1/last.bin", &last}}) {
      testing::MemorySink sink;
      ASSERT_TRUE(unit.volume.ReadFile(path, sink).ok()) << c.what << " " << path;
      EXPECT_TRUE(sink.bytes == *content) << c.what << " " << path;
    }
    EXPECT_TRUE(CheckBytes(unit.medium.Bytes()).Consistent()) << c.what;
  }
}

// A save's file of the same size as the volume's is read to compare it; with
// --replace what was read is what is written.
TEST(SaveArchive, AFileComparedAndThenReplacedGetsTheArchivesBytes) {
  TempDir dir;
  WriteZip(dir.File("first.zip"), TreeAsEntries(""));
  // The size must stay equal to savedata.dat's 40000 bytes. With another length the difference
  // would show without reading, and the path this test is for, comparing and then writing, would
  // not be run.
  const std::vector<std::uint8_t> other = PatternBytes(40000, 5);  // savedata.dat's size, other bytes
  WriteZip(dir.File("second.zip"), {{"UDATA/4d530004/A1B2C3D4E5F6/savedata.dat", other}});
  Unit unit;
  ImportReport report;
  ASSERT_TRUE(ImportSaves(unit.volume, dir.File("first.zip"), {}, report).ok());
  ASSERT_TRUE(ImportSaves(unit.volume, dir.File("second.zip"), {.replace = true, .progress = {}}, report).ok());
  EXPECT_EQ(report.replaced, 1u);
  testing::MemorySink sink;
  ASSERT_TRUE(unit.volume.ReadFile("/4d530004/A1B2C3D4E5F6/savedata.dat", sink).ok());
  EXPECT_TRUE(sink.bytes == other);
  EXPECT_TRUE(CheckBytes(unit.medium.Bytes()).Consistent());
}

TEST(SaveArchive, AFileOf4GiBIsRefusedBeforeItIsRead) {
  TempDir dir;
  std::filesystem::create_directories(dir.path() / "in" / "4d530004");
  {
    // The file is created empty and closed before it is resized by name, so no open handle is in
    // the way.
    StdioFile big;
    ASSERT_TRUE(big.Open(dir.File("in/4d530004/big.bin"), "w+b").ok());
    ASSERT_TRUE(big.Close().ok());
  }
  // 4 GiB is 4294967296 bytes, one more than a 32-bit size field can hold. On a file system with
  // sparse files it takes up almost no space.
  std::filesystem::resize_file(dir.File("in/4d530004/big.bin"), std::uint64_t{4} << 30);  // sparse
  Unit unit;
  const std::vector<std::uint8_t> before = unit.medium.Bytes();
  ImportReport report;
  // The file is also far larger than the 32 MiB volume, so this status shows that the limit on a
  // single file is checked before the free space.
  EXPECT_EQ(ImportSaves(unit.volume, dir.File("in"), {}, report).status, Status::FileTooLarge);
  EXPECT_TRUE(unit.medium.Bytes() == before);
}

#ifndef _WIN32
using testing::RunProgram;

// Every file below `root`, relative path → content.
std::map<std::string, std::vector<std::uint8_t>> FilesBelow(const std::filesystem::path& root) {
  // Regular files alone are collected, so an empty folder leaves no trace in the result. Paths use
  // forward slashes and are relative to the root, which lets two trees in different places be
  // compared directly.
  std::map<std::string, std::vector<std::uint8_t>> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    if (entry.is_regular_file()) files[entry.path().lexically_relative(root).generic_string()] = ReadFileBytes(entry.path().string());
  }
  return files;
}


TEST(SaveArchiveWithOtherTools, ZipsWithAndWithoutUdataImportAndExportBackToTheSameFiles) {
  TempDir dir;
  WriteTree(dir.path() / "plain");
  WriteTree(dir.path() / "udata" / "UDATA");
  // Run inside the folder with ".", zip stores names that start at the title ids; the next call
  // names UDATA itself, so that folder becomes part of each name.
  ASSERT_EQ(RunProgram({"zip", "-qr", dir.File("plain.zip"), "."}, dir.File("plain")).exitCode, 0);
  ASSERT_EQ(RunProgram({"zip", "-qr", dir.File("udata.zip"), "UDATA"}, dir.File("udata")).exitCode, 0);
  for (const char* archive : {"plain.zip", "udata.zip"}) {
    Unit unit;
    ImportReport report;
    const Outcome imported = ImportSaves(unit.volume, dir.File(archive), {}, report);
    ASSERT_TRUE(imported.ok()) << archive << ": " << static_cast<int>(imported.status) << " " << imported.path;
    EXPECT_TRUE(CheckBytes(unit.medium.Bytes()).Consistent()) << archive;

    ExportReport exported;
    const std::string out = dir.File(std::string("out-") + archive);
    // The empty selection exports the whole volume. The output name differs for each source
    // archive, so neither the export nor its unpacked folder meets the other's files.
    ASSERT_TRUE(ExportSaves(unit.volume, "", out, {}, exported).ok());
    EXPECT_EQ(exported.files, 7u);
    ASSERT_EQ(RunProgram({"unzip", "-q", out, "-d", out + ".d"}).exitCode, 0);
    // Both exports are compared with the tree that has UDATA, since an export puts its entries
    // below UDATA even when the imported archive had no such folder.
    EXPECT_EQ(FilesBelow(out + ".d"), FilesBelow(dir.path() / "udata")) << archive;
  }
}

TEST(SaveArchiveWithOtherTools, GamesAndSavesExportWithTheirGamesOwnFilesOnce) {
  TempDir dir;
  WriteTree(dir.path() / "in");
  Unit unit;
  ImportReport report;
  ASSERT_TRUE(ImportSaves(unit.volume, dir.File("in"), {}, report).ok());
  // A save without files, holding one empty folder. It can show up in an archive through folder
  // entries alone, which is why the test reads the archive's listing as well as the unpacked
  // files.
  ASSERT_TRUE(unit.volume.MakeFolder("/4d530004/OTHER", {}).ok());
  ASSERT_TRUE(unit.volume.MakeFolder("/4d530004/OTHER/inside", {}).ok());
  const std::set<std::string> save = {"UDATA/4d530004/A1B2C3D4E5F6/SaveMeta.xbx",
                                      "UDATA/4d530004/A1B2C3D4E5F6/savedata.dat",
                                      "UDATA/4d530004/A1B2C3D4E5F6/deep/empty.bin"};
  const std::set<std::string> gameFiles = {"UDATA/4d530004/TitleMeta.xbx", "UDATA/4d530004/TitleImage.xbx"};
  const std::set<std::string> other = {"UDATA/41560017/TitleMeta.xbx", "UDATA/41560017/0123/data"};
  const auto joined = [](std::initializer_list<std::set<std::string>> parts) {
    std::set<std::string> all;
    for (const auto& part : parts) all.insert(part.begin(), part.end());
    return all;
  };
  // The selections overlap on purpose: the same save twice, a save beside its whole game, and a
  // game beside the empty string, which stands for everything. Each must come out as the plain
  // union, without repeats.
  const struct {
    std::vector<std::string> what;
    std::set<std::string> files;
  } cases[] = {
      {{"41560017"}, other},
      {{"4d530004/A1B2C3D4E5F6"}, joined({gameFiles, save})},
      // Two saves of one game: its own files once, and the empty save's folder.
      {{"4d530004/A1B2C3D4E5F6", "4d530004/OTHER", "4d530004/A1B2C3D4E5F6"}, joined({gameFiles, save})},
      {{"4d530004/A1B2C3D4E5F6", "41560017"}, joined({gameFiles, save, other})},
      // A game named whole takes in its save named beside it.
      {{"4d530004/A1B2C3D4E5F6", "4d530004"}, joined({gameFiles, save})},
      {{"41560017", ""}, joined({gameFiles, save, other})},
  };
  for (const auto& c : cases) {
    const std::string label = ::testing::PrintToString(c.what);
    ExportReport exported;
    const std::string out = dir.File("out.zip");
    ASSERT_TRUE(ExportSaves(unit.volume, c.what, out, {}, exported).ok()) << label;
    // The unpacked files of the previous case must go first, or they would be counted among this
    // case's names and unzip could stop to ask about overwriting.
    std::filesystem::remove_all(dir.File("x"));
    ASSERT_EQ(RunProgram({"unzip", "-q", out, "-d", dir.File("x")}).exitCode, 0) << label;
    std::set<std::string> names;
    for (const auto& [name, content] : FilesBelow(dir.File("x"))) names.insert(name);
    EXPECT_EQ(names, c.files) << label;
    // Each entry once: unzip would ask before unpacking a name twice.
    const std::string listing = RunProgram({"unzip", "-Z1", out}).output;
    std::multiset<std::string> entries;
    std::set<std::string> unique;
    // Cuts the listing into lines, one entry name each. A last line without a line end is taken up
    // to the end of the text, and the step past the end then finishes the loop.
    for (std::size_t at = 0, end; at < listing.size(); at = end + 1) {
      end = listing.find('\n', at);
      if (end == std::string::npos) end = listing.size();
      entries.insert(listing.substr(at, end - at));
      unique.insert(listing.substr(at, end - at));
    }
    // The multiset keeps repeated names and the set drops them, so the sizes agree only if no
    // entry occurs twice.
    EXPECT_EQ(entries.size(), unique.size()) << label << "\n" << listing;
    // The empty save belongs in the archive when it is named itself, when its whole game is named,
    // or when the empty string selects everything. In the other cases its folder entry must be
    // missing.
    const bool otherSave = std::any_of(c.what.begin(), c.what.end(), [](const std::string& what) {
      return what == "4d530004/OTHER" || what == "4d530004" || what.empty();
    });
    EXPECT_EQ(unique.count("UDATA/4d530004/OTHER/inside/"), otherSave ? 1u : 0u) << label;
  }
  ExportReport exported;
  // An unknown save must be found out before the output is created, so that a failed export leaves
  // no empty or partial archive behind.
  EXPECT_EQ(ExportSaves(unit.volume, "4d530004/NOSUCH", dir.File("none.zip"), {}, exported).status, Status::NotFound);
  EXPECT_FALSE(std::filesystem::exists(dir.File("none.zip")));
}
#endif

}  // namespace
}  // namespace kallowen
