// SPDX-License-Identifier: GPL-3.0-or-later
// kallowen-cli on units it must not hurt, run as a program on image files: a
// 32 MB layout on a bigger stick is listed and changed in its own layout, and
// every changing command refuses a damaged volume with one line, exit code 7
// and the image's bytes as they were.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>

#include "core/fatx/format.h"
#include "core/fatx/volume.h"
#include "tests/cli/cli_fixture.h"
#include "tests/cli/run_cli.h"
#include "tests/support/byte_medium.h"
#include "tests/support/fatx_files.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"
#include "tests/support/text.h"
#include "tests/support/zip_files.h"

namespace kallowen::testing {
namespace {

namespace fs = std::filesystem;
// The shift is done in int, where 1 << 20 fits, and then widened, so a product such as 128 * kMiB
// is a 64-bit one.
constexpr std::uint64_t kMiB = 1 << 20;
// A 32 MiB unit: the table after the 4096-byte header, 4096 bytes of it, then cluster 1.
constexpr std::uint64_t kTable = 4096;
// 32 MiB hold 2048 clusters of 16 KiB; two table bytes for each make 4096, so cluster 1 starts at
// 4096 + 4096 = 8192. The helpers below hold for this layout alone: on a 64 MiB unit the table is
// longer and cluster 1 lies further on.
constexpr std::uint64_t kCluster1 = 8192;
// A file takes whole clusters of this size: 20000 bytes need 2, 40000 bytes need 3, and "small"
// needs 1.
constexpr std::uint64_t kClusterBytes = 16384;

// The stream is a temporary, flushed and closed at the end of the statement, so a program started
// next reads the whole text.
void WriteText(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// For preparing steps that must succeed. A failed ASSERT returns from this helper only, and the
// calling test goes on. `args` must not be empty, since its first word labels the failure.
void RunOk(const std::vector<std::string>& args) {
  const CliRun run = RunCli(args);
  ASSERT_EQ(run.exitCode, 0) << args[0] << ": " << run.out << run.err;
}

// The image's entry `name` in the folder whose first cluster is `folder`: its offset.
std::uint64_t EntryAt(const std::string& image, std::uint32_t folder, const std::string& name) {
  // Clusters are counted from 1: folder 1, the root, is at 8192 and folder 2 at 8192 + 16384 =
  // 24576. `folder` must be at least 1, as 0 would wrap around in the unsigned subtraction.
  const std::uint64_t at = kCluster1 + (folder - 1) * kClusterBytes;
  // One cluster of the folder is read, which is 256 slots of 64 bytes. An entry in a later cluster
  // of a longer folder would not be found.
  const std::vector<std::uint8_t> bytes = ReadRange(image, at, kClusterBytes);
  for (std::size_t slot = 0; slot < bytes.size(); slot += 64) {
    // Byte 0 of a slot is the name's length, byte 1 its attributes, and the name starts at byte 2.
    // The length is compared first, so that "one" would not match "one.txt"; letter case must
    // match as well.
    if (bytes[slot] == name.size() && std::memcmp(&bytes[slot + 2], name.data(), name.size()) == 0) return at + slot;
  }
  // ADD_FAILURE marks the test failed without ending it, so the caller goes on with offset 0.
  ADD_FAILURE() << name << " not found";
  return 0;
}

// The first cluster is a little-endian 32-bit number in bytes 44 to 47 of the entry. For a folder,
// the result can be passed back in as `folder` to look one level deeper.
std::uint32_t FirstCluster(const std::string& image, std::uint32_t folder, const std::string& name) {
  const std::vector<std::uint8_t> bytes = ReadRange(image, EntryAt(image, folder, name) + 44, 4);
  return ReadLe32(bytes.data());
}

// Entries are 16 bits wide at this size: cluster 5 has its entry at 4096 + 10 = 4106. The value is
// the next cluster of the chain, or a mark such as 0xFFFF at its end.
std::uint16_t TableEntry(const std::string& image, std::uint32_t cluster) {
  return ReadLe16(ReadRange(image, kTable + cluster * 2, 2).data());
}

// Stored low byte first, so 0xFFF7 goes out as F7 FF. No other entry is touched: the clusters that
// followed in the old chain keep theirs.
void SetTableEntry(const std::string& image, std::uint32_t cluster, std::uint16_t value) {
  WriteRange(image, kTable + cluster * 2, {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8)});
}

// Turns text into the byte vector that PutBytes and WriteZip are given.
std::vector<std::uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

// The sound 32 MiB unit the damage is done to, made once for the suite by the
// engine itself (the commands under test are what runs as a program):
// /dir/in.bin, /x.bin, /a.bin, /b.bin, /one.txt, /two.txt, /r.txt.
std::vector<std::uint8_t> SoundUnit() {
  // The unit is built in memory and handed back as bytes, so each test can write a fresh image
  // without formatting again.
  MemoryByteMedium medium(FormattedUnit(32 * kMiB, 0x4B414C57));
  FatxVolume volume;
  // EXPECT and not ASSERT here, because a fatal assertion cannot be used in a function that
  // returns a value.
  EXPECT_TRUE(volume.Open(medium, FatxVolume::Mode::Change).ok());
  // One fixed stamp for the folder and the files, so that their times do not depend on the clock.
  const FatxFileInfo info{kFatxArchive, FatxTimes::AllAt(FatxStamp::FromCivil({2025, 3, 4, 5, 6, 8}))};
  EXPECT_TRUE(volume.MakeFolder("/dir", info.times).ok());
  // /dir has to exist before /dir/in.bin goes into it. The sizes matter to the damage cases:
  // /x.bin has three clusters, so its chain has a middle to break, while /a.bin has one, whose end
  // mark can be turned into a link.
  const std::pair<const char*, std::string> files[] = {
      {"/dir/in.bin", std::string(20000, 'i')}, {"/x.bin", std::string(40000, 'x')}, {"/a.bin", "small"},
      {"/b.bin", std::string(40000, 'x')},      {"/one.txt", "small"},               {"/two.txt", "small"},
      {"/r.txt", "small"},
  };
  for (const auto& [path, text] : files) EXPECT_TRUE(PutBytes(volume, path, Bytes(text), info).ok()) << path;
  return medium.Bytes();
}

// The sound image is made once and kept in memory for the suite; each test gets its own copy on
// disk in its own folder, so what one test damages is not seen by another.
class CliDamaged : public ::testing::Test {
 protected:
  // gtest runs this for CliDamaged and again for the parameterized suite that inherits it. The
  // suites run one after the other, so the teardown of one frees its image before the next stores
  // its own in the same pointer.
  static void SetUpTestSuite() { sound_ = new std::vector<std::uint8_t>(SoundUnit()); }
  static void TearDownTestSuite() {
    delete sound_;
    sound_ = nullptr;
  }

  // Lays out what the commands read: the unit, two files to put, and a backup with one save at the
  // path UDATA/game/save/file.
  void SetUp() override {
    WriteFileBytes(sound, *sound_);
    WriteText(dir.path() / "x.bin", std::string(40000, 'x'));
    WriteText(dir.path() / "small", "small");
    WriteZip(dir.File("saves.zip"), {{"UDATA/4d530004/A1B2C3D4E5F6/save.dat", Bytes("save")}});
  }
  TempDir dir;
  // Declared after `dir`, whose File() its initializer calls; members are initialized in the order
  // of their declaration.
  const std::string sound = dir.File("sound.img");

 private:
  static std::vector<std::uint8_t>* sound_;
};

std::vector<std::uint8_t>* CliDamaged::sound_ = nullptr;

// One way to spoil a sound image. `what` labels the case and gives the test its name; `apply`
// edits the image file in place.
struct Damage {
  const char* what;
  std::function<void(const std::string& image)> apply;
  // The path a refusal must name, as it stands right after the image's name and a colon, for
  // example "damaged.img:/x.bin".
  const char* firstDamaged;
};

const Damage kDamage[] = {
    {"a chain broken in its middle",
     [](const std::string& image) {
       // The first cluster's entry gives the second cluster, and that one's entry is set to 0, the
       // mark of a free cluster. The third cluster keeps its end mark, but nothing leads to it.
       SetTableEntry(image, TableEntry(image, FirstCluster(image, 1, "x.bin")), 0);
     },
     "/x.bin"},
    {"a file's chain run into another's",
     [](const std::string& image) {
       // /a.bin's only cluster now links to /b.bin's first, so both files reach the same three
       // clusters. The path expected is /b.bin, although the entry changed is /a.bin's.
       SetTableEntry(image, FirstCluster(image, 1, "a.bin"), static_cast<std::uint16_t>(FirstCluster(image, 1, "b.bin")));
     },
     "/b.bin"},
    {"a file whose first cluster is its folder's",
     [](const std::string& image) {
       // /dir's own cluster number goes into the file's entry. Its two high bytes are 0, since a
       // unit of about 2048 clusters has no number above 16 bits.
       const std::uint32_t folder = FirstCluster(image, 1, "dir");
       WriteRange(image, EntryAt(image, folder, "in.bin") + 44,
                  {static_cast<std::uint8_t>(folder), static_cast<std::uint8_t>(folder >> 8), 0, 0});
     },
     "/dir/in.bin"},
    {"a name FATX does not allow",
     [](const std::string& image) { WriteRange(image, EntryAt(image, 1, "one.txt") + 2 + 3, {':'}); }, "/one:txt"},
    {"a name twice but for letter case",
     [](const std::string& image) {
       // The seven letters are replaced and the length byte stays 7, so the entry is well formed
       // by itself and clashes only with /one.txt.
       WriteRange(image, EntryAt(image, 1, "two.txt") + 2, {'O', 'N', 'E', '.', 'T', 'X', 'T'});
     },
     "/ONE.TXT"},
    {"a folder that lost its folder bit",
     [](const std::string& image) { WriteRange(image, EntryAt(image, 1, "dir") + 1, {0}); }, "/dir"},
};

// gtest finds this by argument lookup and prints the damage's description; without it a failure
// would show the struct's raw bytes.
void PrintTo(const Damage& damage, std::ostream* os) { *os << damage.what; }

// One damage a case, so that the cases run side by side.
class CliDamagedUnit : public CliDamaged, public ::testing::WithParamInterface<Damage> {};

TEST_P(CliDamagedUnit, EveryChangeIsRefusedWithOneLineAndNothingWritten) {
  {
    const Damage& damage = GetParam();
    SCOPED_TRACE(damage.what);
    const std::string image = dir.File("damaged.img");
    // The damage is done to a copy, and `sound` stays as SetUp wrote it.
    fs::copy_file(sound, image, fs::copy_options::overwrite_existing);
    damage.apply(image);
    // Read after the damage is done, so a later difference can only come from a command.
    const std::vector<std::uint8_t> before = ReadFileBytes(image);
    // /r.txt is itself undamaged in each case, so the refusals to replace or remove it come from
    // damage elsewhere on the volume.
    const std::vector<std::vector<std::string>> commands = {
        {"put", image, dir.File("small"), "/new.txt"},
        {"put", "--replace", image, dir.File("small"), "/r.txt"},
        {"mkdir", image, "/new"},
        {"rm", image, "/r.txt"},
        {"import", image, dir.File("saves.zip")},
    };
    // The commands share one image with no new copy between them. That works because the last
    // check in the loop proves each left the bytes alone.
    for (const auto& command : commands) {
      SCOPED_TRACE(command[0] + " " + command[1]);
      const CliRun run = RunCli(command);
      EXPECT_EQ(run.exitCode, 7) << run.out << run.err;
      // Standard error is compared whole and not searched, so a second line or a missing path
      // fails the test.
      EXPECT_EQ(run.err, "kallowen-cli: " + image + ":" + damage.firstDamaged +
                             ": the volume is damaged here; nothing was changed (kallowen-cli check " + image +
                             " lists what is wrong)\n");
      EXPECT_EQ(run.out, "");
      EXPECT_TRUE(ReadFileBytes(image) == before);
    }
    // Reading goes on; the check names the damage; its repair changes nothing.
    const CliRun check = RunCli({"check", image});
    EXPECT_EQ(check.exitCode, 7);
    EXPECT_TRUE(Contains(check.out, std::string("  problem   ") + damage.firstDamaged)) << check.out;
    EXPECT_EQ(RunCli({"get", image, "/r.txt", dir.File("back")}).exitCode, 0);
    EXPECT_EQ(ReadFileText(dir.File("back")), "small");
    fs::remove(dir.File("back"));
    // Run without --yes, the repair must still end with 7 and leave the image alone.
    EXPECT_EQ(RunCli({"check", "--repair", image}).exitCode, 7);
    EXPECT_TRUE(ReadFileBytes(image) == before);
  }
}

// A test's name may hold only letters, digits and underscores and must not occur twice, so "a
// file's chain run into another's" becomes "afileschainrunintoanothers". A new damage therefore
// needs a description that still differs once spaces and punctuation are gone.
INSTANTIATE_TEST_SUITE_P(Damages, CliDamagedUnit, ::testing::ValuesIn(kDamage),
                         [](const ::testing::TestParamInfo<Damage>& info) {
                           std::string name;
                           for (const char* c = info.param.what; *c != '\0'; ++c) {
                             // The cast is needed because isalnum is undefined for a negative
                             // char.
                             if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
                           }
                           return name;
                         });

// One byte that cuts saves off is damage, not clusters a cut change left: the
// repair refuses, naming what it would lose, and changes nothing; the byte
// put back brings every save back.
TEST_F(CliDamaged, ARepairFreesNothingAOneByteFixBringsBack) {
  // A second backup with another game, whose 25000-byte file spans two clusters. The test needs
  // python3 and stops here if the script fails.
  ASSERT_EQ(RunProgram({"python3", "-c",
                        "import sys, zipfile\n"
                        "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
                        "    z.writestr('UDATA/4d530007/0A0B0C0D0E0F/save.dat', 'other' * 5000)\n",
                        dir.File("other.zip")})
                .exitCode,
            0);
  const std::string big = dir.File("big.img");
  // Two imports give the root two game folders, in its first two slots; the offsets in the cases
  // below count on that.
  RunOk({"format", big, "--size", "64M"});
  RunOk({"import", big, dir.File("saves.zip")});
  RunOk({"import", big, dir.File("other.zip")});
  // 64 MiB hold 4096 clusters, whose 16-bit entries take 8192 bytes after the 4096-byte header, so
  // the root is at 12288. Slot 0's attribute byte is at 12289 and slot 1's at 12353.
  constexpr std::uint64_t kRoot64 = 4096 + 8192;
  const struct {
    const char* what;
    std::string image;
    // Each of these bytes is overwritten with `value`; `named` is the reason the repair must give
    // for refusing.
    std::vector<std::uint64_t> offsets;
    std::uint8_t value;
    const char* named;
  } cases[] = {
      {"undefined attribute bits on the root's two games", big, {kRoot64 + 1, kRoot64 + 65}, 0x90,
       "hold bits FATX does not define"},
      {"the root's first slot's length byte 0", big, {kRoot64}, 0, "an entry after the end of its listing"},
      {"a 32 MB unit's root slot length byte 0", sound, {EntryAt(sound, 1, "b.bin")}, 0,
       "an entry after the end of its listing"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string image = dir.File("cut.img");
    fs::copy_file(c.image, image, fs::copy_options::overwrite_existing);
    // From here on `sound` is the undamaged image's bytes and hides the fixture's path of the same
    // name, which the table above still used.
    const std::vector<std::uint8_t> sound = ReadFileBytes(image);
    for (const std::uint64_t at : c.offsets) WriteRange(image, at, {c.value});
    const std::vector<std::uint8_t> before = ReadFileBytes(image);

    const CliRun check = RunCli({"check", image});
    EXPECT_EQ(check.exitCode, 7);
    // That verdict would mean there are only leftovers to free. Here the unreached clusters hold
    // saves, so the check must not give it.
    EXPECT_FALSE(Contains(check.out, "only clusters no file reaches")) << check.out;
    // --yes is given, so the refusal cannot come from a missing confirmation.
    const CliRun repair = RunCli({"check", "--repair", "--yes", image});
    EXPECT_EQ(repair.exitCode, 7) << repair.out << repair.err;
    EXPECT_TRUE(Contains(repair.err, "damage a repair cannot mend safely")) << repair.err;
    EXPECT_TRUE(Contains(repair.err, c.named)) << repair.err;
    EXPECT_EQ(RunCli({"mkdir", image, "/new"}).exitCode, 7);
    EXPECT_TRUE(ReadFileBytes(image) == before);

    // Only the overwritten bytes are put back, with no fresh copy of the image. The clean check
    // that follows then shows that the commands in between changed nothing else.
    for (std::size_t i = 0; i < c.offsets.size(); ++i) WriteRange(image, c.offsets[i], {sound[c.offsets[i]]});
    EXPECT_EQ(RunCli({"check", image}).exitCode, 0);
  }
}

// A file whose chain the check finds damaged is not copied out as if it were
// whole: get and export refuse it by name with nothing written, or with
// --damaged copy the rest and list it.
TEST_F(CliDamaged, CopiesOutRefuseOrLeaveOutDamagedFiles) {
  // Each case damages /x.bin and nothing else, so one set of expectations fits them all. In the
  // short chain, for example, the end mark on the first cluster leaves 16384 bytes for a file of
  // 40000.
  const struct {
    const char* what;
    std::function<void(const std::string& image)> apply;
  } damages[] = {
      {"a chain run into the root",
       [](const std::string& image) { SetTableEntry(image, FirstCluster(image, 1, "x.bin"), 1); }},
      {"a chain run into a free cluster",
       [](const std::string& image) { SetTableEntry(image, TableEntry(image, FirstCluster(image, 1, "x.bin")), 0); }},
      {"a chain shorter than its file",
       [](const std::string& image) { SetTableEntry(image, FirstCluster(image, 1, "x.bin"), 0xFFFF); }},
      {"a chain onto a bad cluster's entry",
       [](const std::string& image) { SetTableEntry(image, FirstCluster(image, 1, "x.bin"), 0xFFF7); }},
      {"a first cluster that is the root's",
       [](const std::string& image) { WriteRange(image, EntryAt(image, 1, "x.bin") + 44, {1, 0, 0, 0}); }},
  };
  const std::string image = dir.File("damaged.img");
  for (const auto& d : damages) {
    SCOPED_TRACE(d.what);
    fs::copy_file(sound, image, fs::copy_options::overwrite_existing);
    d.apply(image);
    const std::string out = dir.File("out");
    // Whatever the case before copied out is removed, or the checks that nothing was written would
    // find it.
    fs::remove_all(out);

    CliRun run = RunCli({"get", image, "/x.bin", out});
    EXPECT_EQ(run.exitCode, 7) << run.out << run.err;
    EXPECT_TRUE(Contains(run.err, "  " + image + ":/x.bin\n")) << run.err;
    EXPECT_TRUE(Contains(run.err, "nothing written (add --damaged")) << run.err;
    EXPECT_FALSE(fs::exists(out));
    // Asked for the whole root, one damaged file holds back the sound ones too.
    run = RunCli({"get", image, "/", out});
    EXPECT_EQ(run.exitCode, 7) << run.out << run.err;
    EXPECT_FALSE(fs::exists(out));

    run = RunCli({"get", "--damaged", image, "/", out});
    // The exit code stays 7 although files were copied, so a caller can tell that the copy is not
    // whole.
    EXPECT_EQ(run.exitCode, 7) << run.out << run.err;
    EXPECT_TRUE(Contains(run.err, "1 file whose clusters are damaged (other bytes than the file's); left out")) << run.err;
    EXPECT_TRUE(Contains(run.err, "  " + image + ":/x.bin\n")) << run.err;
    EXPECT_FALSE(fs::exists(fs::path(out) / "x.bin"));
    EXPECT_EQ(ReadFileText(fs::path(out) / "b.bin"), std::string(40000, 'x'));
    EXPECT_EQ(ReadFileText(fs::path(out) / "dir" / "in.bin"), std::string(20000, 'i'));
    EXPECT_EQ(ReadFileText(fs::path(out) / "r.txt"), "small");
  }

  // A save's file whose first cluster is the root's: its "content" would be the root's listing.
  fs::copy_file(sound, image, fs::copy_options::overwrite_existing);
  // The import has to come before the damage, since it refuses a damaged volume.
  RunOk({"import", image, dir.File("saves.zip")});
  // Down two levels by first clusters: the root gives the game's folder, that gives the save's
  // folder, and there the file's entry is changed.
  const std::uint32_t game = FirstCluster(image, 1, "4d530004");
  const std::uint32_t save = FirstCluster(image, game, "A1B2C3D4E5F6");
  WriteRange(image, EntryAt(image, save, "save.dat") + 44, {1, 0, 0, 0});
  const std::string zip = dir.File("out.zip");
  CliRun run = RunCli({"export", image, zip});
  EXPECT_EQ(run.exitCode, 7) << run.out << run.err;
  EXPECT_TRUE(Contains(run.err, "  " + image + ":/4d530004/A1B2C3D4E5F6/save.dat\n")) << run.err;
  EXPECT_FALSE(fs::exists(zip));
  run = RunCli({"export", "--damaged", image, zip});
  EXPECT_EQ(run.exitCode, 7) << run.out << run.err;
  EXPECT_TRUE(Contains(run.err, "left out, the rest copied")) << run.err;
  const ProgramRun listed = RunProgram({"python3", "-c",
                                       "import sys, zipfile\n"
                                       "print('\\n'.join(zipfile.ZipFile(sys.argv[1]).namelist()))\n",
                                       zip});
  // The save's folder is still in the archive; only the damaged file is missing from it.
  EXPECT_TRUE(Contains(listed.output, "UDATA/4d530004/A1B2C3D4E5F6/")) << listed.output;
  EXPECT_FALSE(Contains(listed.output, "save.dat")) << listed.output;
}

// --recover saves every lost chain to the computer before the repair frees it,
// as fsck keeps orphans: a lost folder as a folder with its files, cut to size.
TEST_F(CliDamaged, RepairWithRecoverSavesWhatItFrees) {
  const std::string image = dir.File("moved.img");
  fs::copy_file(sound, image, fs::copy_options::overwrite_existing);
  const std::uint32_t folder = FirstCluster(image, 1, "dir");
  // Only the low byte of the number is written, so /dir's first cluster must be below 256. The old
  // root listing in cluster 1, and the files named in it, are then reached by nothing.
  WriteRange(image, 12, {static_cast<std::uint8_t>(folder)});  // the header's root moved onto /dir's listing
  const std::string saved = dir.File("saved");

  // A folder that already holds a file is refused as the target, before anything is freed: the
  // later run still finds the chain to save.
  fs::create_directory(saved);
  WriteText(fs::path(saved) / "there.txt", "mine");
  CliRun run = RunCli({"check", "--repair", "--recover", saved, "--yes", image});
  EXPECT_EQ(run.exitCode, 5) << run.out << run.err;
  EXPECT_TRUE(Contains(run.err, "not an empty folder")) << run.err;
  fs::remove_all(saved);
  // --recover without --repair is a wrong command line, hence 2.
  EXPECT_EQ(RunCli({"check", "--recover", saved, image}).exitCode, 2);
  EXPECT_TRUE(Contains(RunCli({"check", image}).out, "(kallowen-cli check --repair --recover DIR " + image +
                                                        " saves them into DIR, then frees them)"));
  // Without --recover the repair must not free the lost folder, even with --yes.
  EXPECT_EQ(RunCli({"check", "--repair", "--yes", image}).exitCode, 7);

  run = RunCli({"check", "--repair", "--recover", saved, "--yes", image});
  EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
  // One chain and not six: the files are reached through the lost listing, so they are saved as
  // its contents.
  EXPECT_TRUE(Contains(run.out, "saved 1 chain nothing reaches into " + saved)) << run.out;
  const fs::path lost = fs::path(saved) / "lost-1";
  EXPECT_EQ(ReadFileText(lost / "x.bin"), std::string(40000, 'x'));
  EXPECT_EQ(ReadFileText(lost / "b.bin"), std::string(40000, 'x'));
  for (const char* name : {"a.bin", "one.txt", "two.txt", "r.txt"}) EXPECT_EQ(ReadFileText(lost / name), "small");
  // The old listing still names /dir, but that cluster is the root now and must not be saved as
  // lost.
  EXPECT_FALSE(fs::exists(lost / "dir")) << "the root now: not lost";
  EXPECT_EQ(RunCli({"check", image}).exitCode, 0);
  // The unit has 2047 whole clusters after its first 8192 bytes. The new root takes 1 and in.bin
  // 2, which leaves 2044.
  EXPECT_EQ(RunCli({"ls", image, "/"}).out, "in.bin\n\n2,044 blocks free (31.9 MiB)\n");
}

// Clusters nothing reaches are what an interrupted change leaves: no reason to refuse.
TEST_F(CliDamaged, LostClustersDoNotStopAChange) {
  const std::string image = dir.File("lost.img");
  // Each of these changes the unit, one of them by growing /r.txt from one cluster to three.
  const std::vector<std::vector<std::string>> commands = {
      {"put", image, dir.File("small"), "/new.txt"},
      {"put", "--replace", image, dir.File("x.bin"), "/r.txt"},
      {"mkdir", image, "/new"},
      {"rm", image, "/r.txt"},
      {"import", image, dir.File("saves.zip")},
  };
  for (const auto& command : commands) {
    SCOPED_TRACE(command[0] + " " + command[1]);
    // A new copy for each command, since here they do change the image.
    fs::copy_file(sound, image, fs::copy_options::overwrite_existing);
    // An end mark on a cluster that no entry names: a lost chain of one. Cluster 1000 must be free
    // in the sound unit for the count of 1 below to hold.
    SetTableEntry(image, 1000, 0xFFFF);
    const std::vector<std::uint8_t> before = ReadFileBytes(image);
    const CliRun run = RunCli(command);
    // Nothing on standard error, as the lost cluster is reported by the check on standard output
    // and is no refusal.
    EXPECT_EQ(run.err, "");
    EXPECT_TRUE(Contains(run.out, "checking the volume on " + image)) << run.out;
    EXPECT_TRUE(Contains(run.out, "1 allocated cluster that no file or folder reaches")) << run.out;
    EXPECT_TRUE(Contains(run.out, "  verdict   inconsistent (1 problem), only clusters no file reaches (kallowen-cli check "
                                  "--repair " + image + " frees them)\n"))
        << run.out;
    EXPECT_EQ(run.exitCode, 7) << "the check afterwards still finds the lost cluster";
    EXPECT_FALSE(ReadFileBytes(image) == before);
  }
}

// A 32 MB image written onto a bigger stick with `write --force`: the stick
// carries the 32 MB layout, whose table is shorter than its size needs.
TEST_F(CliDamaged, ASmallerLayoutOnABiggerStickIsListedAndChangedInItsLayout) {
  WriteText(dir.path() / "note.txt", "a note");
  // 50000 bytes are just over three clusters (49152), so the file takes four.
  WriteText(dir.path() / "other.txt", std::string(50000, 'o'));
  const std::string unit = dir.File("a.img");
  RunOk({"format", unit, "--size", "32M"});
  RunOk({"put", unit, dir.File("note.txt"), "/"});
  // At 64 MiB a table of the medium's own would take 8192 bytes and at 128 MiB 16384. The layout
  // written has 4096, so a root looked for by the stick's size would be missed.
  for (const std::uint64_t size : {64 * kMiB, 128 * kMiB}) {
    SCOPED_TRACE(size);
    const std::string stick = dir.File("stick.img");
    MakeDeviceFile(stick, size, {'F', 'A', 'T', 'X'});
    const CliRun written = RunCli({"write", unit, stick, "--capacity", "32", "--force", "--yes"});
    ASSERT_EQ(written.exitCode, 0) << written.out << written.err;

    CliRun run = RunCli({"ls", stick, "/"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    // Of 2047 clusters the root and note.txt take one each: 2045 are left, counted in the 32 MB
    // layout and not by the stick's size.
    EXPECT_EQ(run.out, "note.txt\n\n2,045 blocks free (32.0 MiB)\n");
    run = RunCli({"put", stick, dir.File("other.txt"), "/", "--yes"});
    EXPECT_TRUE(Contains(run.out, "  verdict   consistent; the 32 MB layout does not suit this medium")) << run.out;
    EXPECT_EQ(run.err, "");
    // other.txt takes four clusters more: 2045 - 4 = 2041.
    EXPECT_EQ(RunCli({"ls", stick, "/"}).out, "note.txt\nother.txt\n\n2,041 blocks free (31.9 MiB)\n");
    // One file came with the image and the other was put on the stick, so both ways in are read
    // back.
    for (const char* name : {"note.txt", "other.txt"}) {
      ASSERT_EQ(RunCli({"get", stick, std::string("/") + name, dir.File("back")}).exitCode, 0);
      EXPECT_EQ(ReadFileText(dir.File("back")), ReadFileText(dir.path() / name)) << name;
      fs::remove(dir.File("back"));
    }
    // Neither the write nor the put may shorten or lengthen the stick's file.
    EXPECT_EQ(fs::file_size(stick), size);
  }
}

}  // namespace
}  // namespace kallowen::testing
