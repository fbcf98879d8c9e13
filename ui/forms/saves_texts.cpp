/*
 * Words what the saves window says: titles, status and progress lines, questions before a change,
 * and reports of success or failure. The functions keep no state; they build a new string from the
 * listing, result or choice handed in. Failures go through Refusal, which turns to MediumReason
 * when the result names no refusal of its own. Questions about a delete start at DeleteQuestion,
 * while reports of an export or delete start at TakenParts; both share Counted, Listed and the
 * limit kNamedGames. SummaryLine, AfterChangeLine and FormattedLine share DamageText, so a damaged
 * volume is described in the same words everywhere.
 */
#include "ui/forms/saves_texts.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <system_error>
#include <tuple>

#include "core/fatx/dir_entry.h"
#include "text/display_text.h"
#include "text/format_size.h"
#include "text/medium_contents_text.h"
#include "ui/forms/saves_form_description.h"
#include "volume/drive_list.h"

namespace kallowen::ui {
namespace {

// Compared with osError only when windowsError is set: as an errno on Linux, 5 is an I/O error and
// not a refusal.
constexpr int kWindowsAccessDenied = 5;  // ERROR_ACCESS_DENIED

// There is no default case, so a compiler can warn when a new SavesWork has no word here. The
// return after the switch serves a value outside the list.
std::string_view Verb(SavesWork work) {
  switch (work) {
    case SavesWork::Reading: return "Reading";
    case SavesWork::Importing: return "Importing";
    case SavesWork::Exporting: return "Exporting";
    case SavesWork::Deleting: return "Deleting";
    case SavesWork::Formatting: return "Formatting";
    case SavesWork::Copying: return "Copying";
    case SavesWork::Repairing: return "Repairing";
    case SavesWork::MakingImage: return "Making the image";
  }
  return "Working";
}

// Each phrase has to read well before " failed: " in FailureSentence, as in "The import failed:
// ...".
std::string_view Noun(SavesWork work) {
  switch (work) {
    case SavesWork::Reading: return "Reading the unit";
    case SavesWork::Importing: return "The import";
    case SavesWork::Exporting: return "The export";
    case SavesWork::Deleting: return "The delete";
    case SavesWork::Formatting: return "The format";
    case SavesWork::Copying: return "The copy";
    case SavesWork::Repairing: return "The repair";
    case SavesWork::MakingImage: return "Making the image";
  }
  return "The work";
}

// A path on a console disk's E: as the console writes it: "E:\TDATA\4d530004\settings.bin".
std::string TitleDataPath(const std::string& volumePath, char partition = 'E') {
  // Nothing is put between the colon and volumePath, so the path has to begin with '/': 'E' and
  // "/TDATA" give "E:\TDATA".
  std::string path = std::string(1, partition) + ":" + EscapeForDisplay(volumePath);
  std::replace(path.begin(), path.end(), '/', '\\');
  return path;
}

// Why the medium or a file refused, as the end of a sentence.
std::string MediumReason(const Outcome& outcome) {
  // The reasons are predicates without a subject. Refusal puts the quoted path or "the medium" in
  // front, so a new reason must follow on from that.
  std::string reason;
  switch (outcome.status) {
    case Status::OpenFailed: reason = "could not be opened"; break;
    case Status::NotAByteStream: reason = "is not a file or a drive"; break;
    case Status::ReadFailed:
    case Status::SeekFailed: reason = "could not be read"; break;
    case Status::WriteFailed: reason = "could not be written"; break;
    case Status::FlushFailed: reason = "could not be written to the end"; break;
    case Status::ReplaceFailed: reason = "could not replace the file there"; break;
    case Status::DeviceBusy: reason = "is in use (mounted, or opened by another program)"; break;
    case Status::SystemDisk: reason = "is on the disk this system runs from: Kallowen does not write to it"; break;
    case Status::MediumChanged: reason = "holds another medium than before"; break;
    case Status::NotAuthorized: reason = "may not be opened: the system's disk service refused"; break;
    case Status::ImageInUse: reason = "is open in the emulator: close it first"; break;
    case Status::AuthorizationNeeded:
      reason = "needs an administrator's password, and no password agent runs here to ask for it: use kallowen-cli "
               "in a terminal (it asks there), or allow it with a polkit rule (see docs/linux-drives.md)";
      break;
    case Status::DiskServiceNoAnswer:
      reason = "could not be opened: the system's disk service did not answer within " +
               std::to_string(outcome.waitedSeconds) + " s";
      break;
    case Status::NoSuchPartition:
      reason = "is a console disk without the partition its saves are on (E:): a dump of part of a disk, or a disk "
               "laid out another way";
      break;
    case Status::DiskLocked:
      reason = "is a locked console disk: taken out of its console, it answers no read until it is unlocked";
      break;
    // A status without words of its own still ends the sentence, and the system's message below
    // can add the detail.
    default: reason = "could not be used"; break;
  }
  if (outcome.osError != 0) {
    // One number means different things as a Windows code and as an errno. On Windows
    // system_category reads Windows codes, so an errno has to go to generic_category to get its
    // own message. An osError of 0 adds nothing.
    const std::error_category& category = outcome.windowsError ? std::system_category() : std::generic_category();
    reason += " (" + category.message(outcome.osError) + ")";
  }
  return reason;
}

// Gives a clause without a full stop, since SummaryLine and FailureSentence add their own. A
// refusal with words of its own returns at once, and the system's message is then not shown; None
// leaves the switch and is explained by the outcome's status.
std::string Refusal(const SavesResult& result) {
  switch (result.refusal) {
    case SavesRefusal::None: break;
    case SavesRefusal::Clash: return "'" + result.clash + "' is on the unit already";
    case SavesRefusal::TwiceInArchive:
      return "the archive holds '" + result.clash + "' and '" + result.clashOther + "' with different contents";
    case SavesRefusal::VolumeFull: return "the unit has too little free space";
    case SavesRefusal::FolderFull: return "a folder on the unit cannot take another entry";
    case SavesRefusal::BadArchive: return "the archive is damaged or not a ZIP";
    case SavesRefusal::UnsupportedArchive:
      return "the archive is encrypted, split, ZIP64 or compressed in a way that is not supported";
    case SavesRefusal::VolumeDamaged: return "the unit's file system is damaged (kallowen-cli check lists what is wrong)";
    case SavesRefusal::UnsafePath: return "the archive holds a path that leads outside it";
    case SavesRefusal::NameNotAllowed: return "a name cannot be held by the unit's file system";
    case SavesRefusal::FileTooLarge: return "a file is 4 GiB or larger";
    case SavesRefusal::NotSaves: {
      // What it holds instead, and where saves are looked for, as the command line says it.
      std::string held;
      // At most four left-out names are spelled out: six of them read "a, b, c, d and 2 more". The
      // size test before the subtraction below keeps the unsigned difference from wrapping.
      constexpr std::size_t kNamed = 4;
      for (std::size_t i = 0; i < result.leftOut.size() && i < kNamed; ++i) {
        held += (i == 0 ? "" : ", ") + EscapeForDisplay(result.leftOut[i]);
      }
      if (result.leftOut.size() > kNamed) held += " and " + std::to_string(result.leftOut.size() - kNamed) + " more";
      return "the archive holds no game folder (it holds " + (held.empty() ? std::string("nothing") : held) +
             "); saves are taken from UDATA/<title id>/ or <title id>/, a title id being 8 hex digits";
    }
    case SavesRefusal::NotFound: return "it is no longer on the unit";
    case SavesRefusal::NoVolume: return "the medium holds no memory unit";
    case SavesRefusal::SizeNotFormattable: return "the medium's size does not suit a memory unit";
    case SavesRefusal::SameMedium: return "the target is the unit it would copy from";
    case SavesRefusal::FileExists: return "'" + result.outcome.path + "' is there already (a new image is a new file)";
    case SavesRefusal::TitleDataClash:
      return "the disk holds other title data at " + TitleDataPath(result.clash) + " than the archive brings";
  }
  const std::string& path = result.outcome.path;
  // An empty path makes the medium itself the subject. SummaryLine fills the path with the
  // target's name first, so there the sentence names the drive or image.
  return (path.empty() ? std::string("the medium") : "'" + path + "'") + " " + MediumReason(result.outcome);
}

// The system refused this user the drive: its node's rights, the disk
// service's refusal, or Windows' access check.
bool AccessRefused(const Outcome& outcome) {
  // These two statuses mean a refusal whatever the error number. OpenFailed has many causes, so
  // the number decides there, read as a Windows code or as an errno according to windowsError.
  if (outcome.status == Status::NotAuthorized || outcome.status == Status::AuthorizationNeeded) return true;
  if (outcome.status != Status::OpenFailed) return false;
  if (outcome.windowsError) return outcome.osError == kWindowsAccessDenied;
  // Both count as refusal: EACCES is what file rights give, EPERM what an operation not permitted
  // to this user gives.
  return outcome.osError == EACCES || outcome.osError == EPERM;
}

// How to get at a drive the system refused, as each system grants it.
std::string RefusedLine(const SavesTarget& target) {
  const std::string drive = EscapeForDisplay(target.name);
#ifdef _WIN32
  return "No access to " + drive + " — run Kallowen as administrator";
#else
  // Opening a drive asks the disk service, which asks for the password; root opens it directly.
  return "No access to " + drive + " — choose it again and give the system your password, or run as root";
#endif
}

}  // namespace

std::string DateText(const SavesTime& time) {
  // Year 0 stands for an unknown date. The empty string lets ReplaceSaveQuestion leave the date
  // out together with its comma.
  if (time.year == 0) return {};
  char text[32];
  // Fields are padded with zeros, so year 2026, month 3, day 9, 14 h and 5 min give "2026-03-09
  // 14:05". snprintf cuts off what does not fit and still ends the text.
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d", time.year, time.month, time.day, time.hour,
                time.minute);
  return text;
}

// The order of the tests matters: first a refused drive, then any other failure, then a medium
// without a volume, and last the state of the volume. hasVolume, contents and the check's figures
// are read only once the outcome is ok.
std::string SummaryLine(const SavesTarget& target, const SavesListing& listing) {
  // Has to come before the AccessRefused test, which is true for this status as well and would
  // tell the user to give a password that nothing here can ask for. An image file skips both tests
  // and gets the general refusal below.
  if (target.isDrive && listing.outcome.status == Status::AuthorizationNeeded) {
    return "No access to " + EscapeForDisplay(target.name) +
           " — no password agent runs here: use kallowen-cli in a terminal, or a polkit rule";
  }
  if (target.isDrive && AccessRefused(listing.outcome)) return RefusedLine(target);
  if (!listing.outcome.ok()) {
    // A copy, because the listing is const and the path must change before Refusal quotes it.
    Outcome outcome = listing.outcome;
    outcome.path = target.name;  // the name the user knows, not a device path
    return Refusal(MakeSavesResult(outcome)) + ".";
  }
  // Contents that a format would destroy are named, and Format is not suggested. A medium of
  // zeros, or one where a format loses nothing, falls through to the next line, which does suggest
  // it.
  if (!listing.hasVolume && !FormatLosesNothing(listing.contents) && listing.contents.kind != MediumKind::Zeros) {
    return MediumName(target) + " holds " + ContentsText(listing.contents) + ", not a memory unit";
  }
  if (!listing.hasVolume) return "No memory unit on " + MediumName(target) + " — Format… makes one";
  if (listing.consistent) return FreeSpaceText(listing.freeBytes) + ", the check finds the volume consistent";
  return DamageText(listing.problems, listing.lostOnly, listing.crossLinks);
}

// The first match wins: lostOnly, then cross links, then the plain count of problems. Only
// lostOnly points to Repair; the other two advise copying off and formatting.
std::string DamageText(std::uint32_t problems, bool lostOnly, std::uint32_t crossLinks) {
  if (lostOnly) return "Clusters no file uses, left by an interrupted copy: Repair frees them";
  // Cross links replace the total: with 5 problems and 2 cross links the line speaks of "2 files'
  // data are" and leaves the 5 out.
  if (crossLinks > 0) {
    return "Damaged: " + std::to_string(crossLinks) + (crossLinks == 1 ? " file's data is" : " files' data are") +
           " shared with another; copy off what you can, then Format…";
  }
  return "Damaged: " + std::to_string(problems) + (problems == 1 ? " problem" : " problems") +
         " (kallowen-cli check lists them); copy off what you can, then Format…";
}

// The text in done must come without a full stop, as ". " is added when a check follows. An empty
// medium is called "it", giving "..., the check finds it consistent".
std::string AfterChangeLine(std::string_view done, const SavesCheck& check, std::string_view medium) {
  std::string line(done);
  // The other fields of the check are read only when it was done. Without this return, a check
  // that never ran could be reported as damage.
  if (!check.done) return line;
  if (!check.consistent) return line + ". " + DamageText(check.problems, check.lostOnly, check.crossLinks);
  line += ". " + FreeSpaceText(check.freeBytes) + ", the check finds ";
  return line + (medium.empty() ? std::string("it") : std::string(medium)) + " consistent";
}

std::string NothingOpenLine() { return "No stick found — insert one, or open an image"; }

std::string LookingForUnitsLine() { return "Looking for memory units…"; }

std::string ProgressLine(SavesWork work, std::uint64_t done, std::uint64_t total) {
  std::string line = std::string(Verb(work)) + "…";
  // A total of 0 means the amount is not known: the line stays at "Copying…" and the division
  // below is never made with 0.
  if (total == 0) return line;
  // Capped at 1.0, so that work which passes its estimate does not show more than 100 %. The cast
  // below cuts off the fraction: 999 of 1000 shows 99 %.
  const double share = std::min(1.0, static_cast<double>(done) / static_cast<double>(total));
  return line + " " + std::to_string(static_cast<int>(share * 100.0)) + " %";
}

std::string FailureSentence(SavesWork work, const SavesResult& result) {
  std::string sentence = std::string(Noun(work)) + " failed: " + Refusal(result) + ". ";
  // Exporting and reading take from the unit without writing to it, so result.changed is not
  // asked. For other work an unchanged medium is ruled out next, which leaves only partly done
  // work for the last two sentences.
  if (work == SavesWork::Exporting || work == SavesWork::Reading) return sentence + "Nothing on the unit was changed.";
  if (!result.changed) return sentence + "Nothing was changed.";
  if (work == SavesWork::Formatting) return sentence + "The medium was partly written and holds no usable volume.";
  return sentence + "Part of it was done: the list shows what the unit holds now.";
}

// Names come from the medium: shown escaped where they are not printable.
std::string GameTitle(const GameInfo& game) { return EscapeForDisplay(game.name.empty() ? game.titleId : game.name); }
// A save without a name is shown by its folder, as a game without one is shown by its title ID.
// The text comes back escaped, so callers put it in as it is.
std::string SaveTitle(const SaveInfo& save) { return EscapeForDisplay(save.name.empty() ? save.folder : save.name); }

// The title ID after the name tells apart two games of the same name. A game without a name shows
// its ID in both places.
std::string DeleteGameQuestion(const GameInfo& game) {
  const std::size_t saves = game.saves.size();
  return "Delete the game \"" + GameTitle(game) + "\" (" + game.titleId + ") with its " + std::to_string(saves) +
         (saves == 1 ? " save" : " saves") + " from the unit?";
}

std::string DeleteSaveQuestion(const GameInfo& game, const SaveInfo& save) {
  return "Delete the save \"" + SaveTitle(save) + "\" of \"" + GameTitle(game) + "\" from the unit?";
}

namespace {

// "1 save", "3 saves".
std::string Counted(std::size_t count, std::string_view one, std::string_view many) {
  // Both forms are passed in because the plural is not always an added "s": RepairedLine needs
  // "file's chain" and "files' chains". A count of 0 takes the plural.
  return std::to_string(count) + " " + std::string(count == 1 ? one : many);
}

// "a", "a and b", "a, b and c".
std::string Listed(const std::vector<std::string>& parts) {
  std::string text;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    // With three parts, i = 1 gets ", " and i = 2, the last, gets " and ". A single part gets no
    // separator, and an empty list gives an empty text.
    if (i > 0) text += i + 1 == parts.size() ? " and " : ", ";
    text += parts[i];
  }
  return text;
}

std::string Quoted(const GameInfo& game) { return "\"" + GameTitle(game) + "\""; }

// What a delete takes of one game: "the game "Halo 2" with its 2 saves",
// "the save "Hack" of "Metal Arms"", "3 saves of "Metal Arms"".
std::string DeletedPart(const ChosenOfGame& of) {
  // For a whole game the count comes from the game's own saves, and of.saves is not looked at.
  // Otherwise of.saves holds the chosen ones. The game pointer is followed in both cases and must
  // not be null.
  if (of.wholeGame) {
    const std::size_t saves = of.game->saves.size();
    const std::string game = "the game " + Quoted(*of.game);
    if (saves == 0) return game;
    // One save is named without a number: "with its save", not "with its 1 save".
    return game + " with its " + (saves == 1 ? std::string("save") : Counted(saves, "save", "saves"));
  }
  if (of.saves.size() == 1) return "the save \"" + SaveTitle(*of.saves.front()) + "\" of " + Quoted(*of.game);
  return Counted(of.saves.size(), "save", "saves") + " of " + Quoted(*of.game);
}

// Games named up to this many; beyond, counted.
constexpr std::size_t kNamedGames = 3;

}  // namespace

namespace {

// The question for what is chosen, as it stands: one game or save, or several named by game, else counted.
std::string ChosenQuestion(const std::vector<ChosenOfGame>& chosen) {
  // One whole game or one single save has its own question. Several saves of one game match
  // neither and go on to the named parts below.
  if (chosen.size() == 1 && chosen.front().wholeGame) return DeleteGameQuestion(*chosen.front().game);
  if (chosen.size() == 1 && chosen.front().saves.size() == 1) {
    return DeleteSaveQuestion(*chosen.front().game, *chosen.front().saves.front());
  }
  std::vector<std::string> parts;
  if (chosen.size() <= kNamedGames) {
    for (const ChosenOfGame& of : chosen) parts.push_back(DeletedPart(of));
    return "Delete " + Listed(parts) + " from the unit?";
  }
  // Whole games and games with only some saves chosen are counted apart. Two whole games with 3
  // saves between them, and two others with 1 and 4 chosen, read "2 games with their 3 saves and 5
  // saves of 2 other games".
  std::size_t games = 0, theirSaves = 0, saves = 0, savesGames = 0;
  for (const ChosenOfGame& of : chosen) {
    if (of.wholeGame) {
      ++games;
      theirSaves += of.game->saves.size();
    } else {
      ++savesGames;
      saves += of.saves.size();
    }
  }
  if (games > 0) {
    parts.push_back(Counted(games, "game", "games") +
                    (theirSaves == 0 ? "" : (games == 1 ? " with its " : " with their ") +
                                                Counted(theirSaves, "save", "saves")));
  }
  if (saves > 0) {
    // The word "other" is right only when whole games were counted before it; with none, the text
    // is "5 saves of 2 games".
    parts.push_back(Counted(saves, "save", "saves") + " of " +
                    (games > 0 ? Counted(savesGames, "other game", "other games") : Counted(savesGames, "game", "games")));
  }
  return "Delete " + Listed(parts) + " from the unit?";
}

}  // namespace

// Adds to ChosenQuestion the warning that a game disappears when its last saves are deleted. When
// no game is affected in this way, the plain question is returned unchanged.
std::string DeleteQuestion(const std::vector<ChosenOfGame>& chosen) {
  // These point into the caller's vector, which stays as it is for the whole call.
  std::vector<const ChosenOfGame*> emptied;
  for (const ChosenOfGame& of : chosen) {
    if (of.AllItsSaves()) emptied.push_back(&of);
  }
  if (emptied.empty()) return ChosenQuestion(chosen);
  // The list shows no game without saves: a game's last save takes the game with it, said in the one question.
  if (chosen.size() == 1) {
    // With one game chosen and emptied not empty, this game must be the emptied one, so it needs
    // no second test.
    const ChosenOfGame& of = chosen.front();
    if (of.saves.size() == 1) {
      return "Delete \"" + SaveTitle(*of.saves.front()) + "\", the last save of " + Quoted(*of.game) +
             "? The game goes with it.";
    }
    return "Delete the last " + Counted(of.saves.size(), "save", "saves") + " of " + Quoted(*of.game) +
           "? The game goes with them.";
  }
  // Counts the saves of the emptied games only, not all that are chosen. With the only save of "A"
  // and one of three saves of "B" chosen, the added sentence is: That takes the last save of "A":
  // the game goes with it.
  std::size_t saves = 0;
  std::vector<std::string> names;
  for (const ChosenOfGame* of : emptied) {
    saves += of->saves.size();
    names.push_back(Quoted(*of->game));
  }
  const std::string whose = emptied.size() <= kNamedGames ? Listed(names) : Counted(emptied.size(), "game", "games");
  // For one game the pronoun follows the number of its saves, "it" or "them"; several games always
  // take "them".
  const std::string goes = emptied.size() == 1 ? (saves == 1 ? "the game goes with it." : "the game goes with them.")
                                               : "the games go with them.";
  return ChosenQuestion(chosen) + " That takes the last " + (saves == 1 ? "save" : "saves") + " of " + whose + ": " +
         goes;
}

// Name and size are shown for both kinds of target, so the user can check that the right medium is
// about to be erased. A drive's model is added when it is known.
std::string FormatQuestion(const SavesTarget& target) {
  if (!target.isDrive) {
    return "Format the image file " + target.name + " (" + FormatSize(target.sizeBytes) +
           ") as a memory unit? Everything in it is lost.";
  }
  std::string device = target.name + " (";
  if (!target.model.empty()) device += target.model + ", ";
  device += FormatSize(target.sizeBytes) + ")";
  return "Format " + device + " as a memory unit? Everything on it is lost.";
}

// Two copies are described: the known one in facts and the opposite one in other. For a copy
// between units the known one is the incoming save, for an import it is the save on the unit. Both
// known and copies may be null, and then the brackets with their figures are left out.
std::string ReplaceSaveQuestion(std::string_view game, std::string_view save, SavesWork work,
                                std::string_view copyTarget, const SaveInfo* known,
                                const SavesResult::ClashCopies* copies) {
  const bool copying = work == SavesWork::Copying;
  const std::string named = std::string(game) + ": \"" + std::string(save) + "\" is on ";
  // " (64.0 KiB, 2026-03-09 14:05)": the copy the window knows (an import's
  // on the unit, a copy's coming); the other's size and time where the engine gave them.
  std::string facts, other;
  // The size from known comes first. Without it, the size is taken from the same side of copies:
  // incoming when copying, the unit's when importing. If neither has it, no size is shown.
  const std::optional<std::uint64_t> knownBytes =
      known != nullptr ? std::optional(known->bytes)
                       : (copies != nullptr ? (copying ? copies->incomingBytes : copies->unitBytes) : std::nullopt);
  const std::string knownDate = known != nullptr ? DateText(known->modified) : std::string();
  if (knownBytes) facts = FormatSize(*knownBytes);
  // The comma is added only between two facts: size and date give "64.0 KiB, 2026-03-09 14:05", a
  // date alone stands without it.
  if (!knownDate.empty()) facts += (facts.empty() ? "" : ", ") + knownDate;
  if (!facts.empty()) facts = " (" + facts + ")";
  const std::string unitName = copying ? std::string(copyTarget) + "'s" : std::string("the unit's");
  const std::string incomingName = copying ? std::string("the one copied") : std::string("the archive's");
  if (copies != nullptr) {
    // The side opposite to the known copy. This choice and the one for knownBytes must stay
    // reversed, or both brackets would describe the same save.
    const std::optional<std::uint64_t>& otherBytes = copying ? copies->unitBytes : copies->incomingBytes;
    const std::string otherDate = DateText(copying ? copies->unit : copies->incoming);
    if (otherBytes) other = FormatSize(*otherBytes);
    if (!otherDate.empty()) other += (other.empty() ? "from " : ", from ") + otherDate;
    // Ties compare from left to right, year first and minute last. They hold references into
    // copies, which outlives the comparison.
    const auto key = [](const SavesTime& t) { return std::tie(t.year, t.month, t.day, t.hour, t.minute); };
    // Both dates must be known, because an unknown year 0 would make the other copy look newer.
    // Equal times add nothing. In an import, 2026-03-09 14:05 on the unit against 2026-03-10 09:00
    // in the archive gives "the archive's is newer".
    if (copies->unit.year != 0 && copies->incoming.year != 0 && key(copies->unit) != key(copies->incoming)) {
      other += (other.empty() ? "" : "; ") + (key(copies->unit) > key(copies->incoming) ? unitName : incomingName) +
               " is newer";
    }
  }
  if (!other.empty()) other = " (" + other + ")";
  // The brackets change places with the work: when copying, other belongs to the save already
  // there and facts to the one coming; in an import it is the reverse. In both, No keeps the save
  // already there.
  if (copying) {
    const std::string target(copyTarget);
    return named + target + " already" + other + ". Replace it with the one copied" + facts + "? No keeps " + target +
           "'s.";
  }
  return named + "the unit already" + facts + ". Replace it with the archive's" + other + "? No keeps the unit's.";
}

// Yes has to take the first of clashFolders and No the second, so the caller must keep that order.
// Both entries must exist, as at() throws for one that is not there.
std::string WhichCopyQuestion(const SavesResult& result) {
  const auto folder = [](const std::string& root) { return root.empty() ? std::string("the archive's top") : root; };
  return "The archive holds " + result.clash + " and " + result.clashOther + " with different contents. Take the saves in " +
         folder(result.clashFolders.at(0)) + "? No takes those in " + folder(result.clashFolders.at(1)) + ".";
}

std::string WrittenLine(SavesWork work, const std::vector<SavesSelection>& added, bool keptAny,
                        const SavesListing& names, std::string_view copyTarget) {
  const bool copying = work == SavesWork::Copying;
  const std::string target(copyTarget);
  // With nothing added the reason is given instead: either saves already there were kept, or there
  // was nothing new to write.
  if (added.empty()) {
    const std::string verb = copying ? "Nothing copied: " : "Nothing imported: ";
    if (keptAny) return verb + (copying ? target : std::string("the unit")) + " keeps its own saves";
    return verb + (copying ? target + " has every save chosen" : std::string("the unit has every save the archive holds"));
  }
  // Games in the order their saves came, each once, with its count.
  std::vector<std::pair<std::string, int>> games;
  for (const SavesSelection& one : added) {
    // Compared by SameFatxName and not by ==, so title IDs the file system takes for one name
    // share an entry. The first spelling met is the one kept.
    auto game = std::find_if(games.begin(), games.end(),
                             [&](const auto& g) { return SameFatxName(g.first, one.titleId); });
    // An insert can move the elements, so the iterator it returns has to replace the old one
    // before the count is raised.
    if (game == games.end()) game = games.insert(games.end(), {one.titleId, 0});
    // A selection without a save folder lists its game but adds nothing to the count, and a game
    // left at 0 is shown without ": n saves".
    if (!one.saveFolder.empty()) ++game->second;
  }
  std::string line = copying ? "Copied " : "Imported ";
  for (std::size_t i = 0; i < games.size(); ++i) {
    const auto& [titleId, saves] = games[i];
    // A written game may not be in the listing passed in; its title ID then stands in for the
    // name, escaped here because GameTitle does not handle it.
    const auto known = std::find_if(names.games.begin(), names.games.end(),
                                    [&](const GameInfo& game) { return SameFatxName(game.titleId, titleId); });
    line += (i == 0 ? "" : ", ") + (known != names.games.end() ? GameTitle(*known) : EscapeForDisplay(titleId));
    if (saves > 0) line += ": " + std::to_string(saves) + (saves == 1 ? " save" : " saves");
  }
  // Two games copied give "Copied A: 2 saves, B: 1 save to Stick"; an import names no target.
  return copying ? line + " to " + target : line;
}

std::string GroupedNumber(std::uint64_t number) {
  const std::string digits = std::to_string(number);
  std::string grouped;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // A comma goes before a digit when the number of digits left is a multiple of three. For
    // 1234567 that is at i = 1 (6 left) and i = 4 (3 left), giving "1,234,567". The test i > 0
    // keeps 123 from becoming ",123".
    if (i > 0 && (digits.size() - i) % 3 == 0) grouped.push_back(',');
    grouped.push_back(digits[i]);
  }
  return grouped;
}

std::string FreeSpaceText(std::uint64_t freeBytes) {
  // The division drops a part of a block, so less than one block reads "0 blocks" while the size
  // in brackets still shows what is left.
  const std::uint64_t blocks = freeBytes / kDashboardBlockBytes;
  return GroupedNumber(blocks) + (blocks == 1 ? " block" : " blocks") + " free (" + FormatSize(freeBytes) + ")";
}

std::string SavesTitle(const std::optional<SavesTarget>& target, char partition) {
  const std::string caption(kSavesForm.caption);
  if (!target) return caption;
  // A partition of 0 means none is to be shown; 'E' adds " (E:)" after the medium's name.
  const std::string shown = partition != 0 ? std::string(" (") + partition + ":)" : std::string();
  return caption + " — " + MediumName(*target) + shown;
}

std::string MediumName(const SavesTarget& target) {
  if (!target.isDrive) return EscapeForDisplay(target.name);
  // As the main window's drive list names it, without the size.
  std::string drive = target.letter != 0 ? std::string(1, target.letter) + ":" : std::string();
  // The name is skipped when it only repeats the letter: letter 'f' with name "f:" gives "f:"
  // once. Without a letter, name "sdb" and model "USB Stick" give "sdb USB Stick".
  if (target.name != drive) drive += (drive.empty() ? "" : " ") + target.name;  // Windows names it "f:"
  if (!target.model.empty()) drive += " " + target.model;
  return EscapeForDisplay(drive);
}

}  // namespace kallowen::ui

namespace kallowen::ui {
namespace {

// What an export or a delete took of one game: "Racing Game with its 2
// saves", ""Career" of Racing Game", "2 saves of Metal Arms".
std::string TakenPart(const ChosenOfGame& of, bool deleted) {
  // Tested before AllItsSaves, so a game chosen whole is never described by its last saves. The
  // flag deleted matters only further down, since an export leaves the game in place.
  if (of.wholeGame) {
    const std::size_t saves = of.game->saves.size();
    if (saves == 0) return GameTitle(*of.game);
    return GameTitle(*of.game) + " with its " + (saves == 1 ? std::string("save") : Counted(saves, "save", "saves"));
  }
  // A delete of its last saves: the game went with them.
  if (deleted && of.AllItsSaves()) {
    const std::size_t saves = of.saves.size();
    return GameTitle(*of.game) + " with its last " + (saves == 1 ? std::string("save") : Counted(saves, "save", "saves"));
  }
  if (of.saves.size() == 1) return "\"" + SaveTitle(*of.saves.front()) + "\" of " + GameTitle(*of.game);
  return Counted(of.saves.size(), "save", "saves") + " of " + GameTitle(*of.game);
}

// The parts of several games, named up to three, else counted.
std::string TakenParts(const std::vector<ChosenOfGame>& chosen, bool deleted) {
  if (chosen.size() <= kNamedGames) {
    std::vector<std::string> parts;
    for (const ChosenOfGame& of : chosen) parts.push_back(TakenPart(of, deleted));
    return Listed(parts);
  }
  // Unlike ChosenQuestion, this adds whole and partly chosen games into one total: four games with
  // 2, 1, 3 and 1 saves taken read "7 saves of 4 games".
  std::size_t saves = 0, emptied = 0;
  for (const ChosenOfGame& of : chosen) {
    saves += of.wholeGame ? of.game->saves.size() : of.saves.size();
    // Counted for a delete only, so the sentence about games that went with their saves cannot
    // appear after an export.
    if (deleted && of.AllItsSaves()) ++emptied;
  }
  const std::string counted = Counted(saves, "save", "saves") + " of " + Counted(chosen.size(), "game", "games");
  if (emptied == 0) return counted;
  // Games whose last saves went, gone with them.
  return counted + (emptied == 1 ? std::string(", and the game whose last saves they were")
                                  : ", and the " + std::to_string(emptied) + " games whose last saves they were");
}

}  // namespace

std::string ExportedLine(const std::vector<ChosenOfGame>& chosen, std::string_view zipName) {
  return "Exported " + TakenParts(chosen, false) + " to " + EscapeForDisplay(zipName);
}

// Adds to a finished import line what happened to title data. Files written and folders left out
// are tested separately, so one line can report both.
std::string WithTitleData(std::string line, bool savesWritten, const SavesResult& result, char partition) {
  if (result.titleDataFiles > 0) {
    std::string files = Counted(result.titleDataFiles, "file", "files");
    if (result.titleDataReplaced > 0) files += " (" + std::to_string(result.titleDataReplaced) + " replaced)";
    // A partition of 0 falls back to 'E', the one TitleDataPath also takes by default.
    const std::string into = " into " + TitleDataPath("/TDATA", partition != 0 ? partition : 'E');
    // When no saves were written the passed line is replaced, not extended: 3 files with 1
    // replaced read "Imported only title data: 3 files (1 replaced) into E:\TDATA".
    line = savesWritten ? line + ", and " + files + " of title data" + into
                        : "Imported only title data: " + files + into;
  }
  if (!result.titleDataLeftOut.empty()) {
    std::string named;
    for (const std::string& folder : result.titleDataLeftOut) named += (named.empty() ? "" : ", ") + EscapeForDisplay(folder);
    line += "; title data left out, which a memory unit does not hold: " + named;
  }
  return line;
}

// The text promises that No imports nothing at all, saves included, so a caller must drop the
// whole import on that answer.
std::string TitleDataQuestion(const SavesResult& result, char partition) {
  return "The disk holds title data at " + TitleDataPath(result.clash, partition != 0 ? partition : 'E') +
         " with other contents than the archive's. Replace the disk's title data with the archive's? No imports "
         "nothing.";
}

std::string NothingToExportLine() { return "Nothing to export: the unit holds no game; no file was written"; }

std::string DeletedLine(const std::vector<ChosenOfGame>& chosen) { return "Deleted " + TakenParts(chosen, true); }

std::string FormattedLine(const SavesTarget& target, const SavesCheck& check) {
  std::string line = "Formatted " + MediumName(target) + " as an empty memory unit";
  // The same order as in AfterChangeLine: no check gives the bare line, damage comes next, and
  // free space is shown only for a consistent volume.
  if (!check.done) return line;
  if (!check.consistent) return line + ". " + DamageText(check.problems, check.lostOnly, check.crossLinks);
  const std::uint64_t blocks = check.freeBytes / kDashboardBlockBytes;
  return line + " (" + GroupedNumber(blocks) + (blocks == 1 ? " block" : " blocks") + " free), the check finds it consistent";
}

std::string RepairQuestion(const SavesTarget& target) {
  return "Repair the memory unit on " + MediumName(target) +
         "? Clusters no file uses are freed; every file stays as it is.";
}

// The joining word depends on what was done. With 2 clusters freed, 1 chain trimmed and 64.0 KiB
// in all: "Repaired: freed 64.0 KiB in 2 clusters no file used and ending 1 file's chain at its
// size". With only chains trimmed, "by ending" follows the size.
std::string RepairedLine(const SavesRepair& repaired) {
  if (repaired.lostFreed == 0 && repaired.chainsTrimmed == 0) return "Nothing to repair";
  std::string line = "Repaired: freed " + FormatSize(repaired.freedBytes);
  if (repaired.lostFreed > 0) line += " in " + Counted(repaired.lostFreed, "cluster", "clusters") + " no file used";
  if (repaired.chainsTrimmed > 0) {
    line += std::string(repaired.lostFreed > 0 ? " and " : " by ") + "ending " +
            Counted(repaired.chainsTrimmed, "file's chain", "files' chains") + " at its size";
  }
  return line;
}

std::string RepairRefusedSentence() {
  return "The repair did not change anything: the unit has damage a repair cannot mend safely (it frees only "
         "clusters no file uses): copy off what you can, then Format…";
}

// Gives one entry for each of kNewImageSizes in the same order, so the index of an entry is also
// the index of its size.
std::vector<std::string> NewImageSizeEntries() {
  std::vector<std::string> entries;
  for (const std::uint64_t bytes : kNewImageSizes) {
    // From 1 GiB up the size is shown in GiB, below that in MiB. The shift drops any remainder, so
    // sizes should be whole units: 8388608 >> 20 gives "8 MiB", but 1.5 GiB would read "1 GiB".
    const bool gib = bytes >= (1u << 30);
    std::string entry = std::to_string(bytes >> (gib ? 30 : 20));
    entry.append(gib ? " GiB" : " MiB");
    // The mark goes to the first size in the table, so reordering kNewImageSizes would move it to
    // another entry.
    if (bytes == kNewImageSizes[0]) entry.append(" (the console's own)");
    entries.push_back(std::move(entry));
  }
  return entries;
}

std::string ImportArchiveInsteadQuestion(std::string_view archiveName, const SavesTarget& shown) {
  return EscapeForDisplay(archiveName) + " is a save archive, not a memory-unit image. Import its saves onto " +
         MediumName(shown) + "?";
}

// Tells what to do where ImportArchiveInsteadQuestion asks: here there is no unit to offer as the
// target of an import.
std::string ArchiveNotImageLine(std::string_view archiveName) {
  return EscapeForDisplay(archiveName) +
         " is a save archive, not a memory-unit image: open a unit (or New image…), then Import… it";
}

std::string PulledOutLine(const SavesTarget& gone) {
  return MediumName(gone) + " was pulled out — insert it again, or choose another drive";
}

// The size is taken from bytes and not from image.sizeBytes, which is 0 when the file's length is
// not known.
std::string MadeImageLine(const SavesTarget& image, std::uint64_t bytes) {
  return "Made " + MediumName(image) + ", an empty memory unit of " + FormatSize(bytes);
}

}  // namespace kallowen::ui
