/*
 * Fakes for the saves form's view and for its data source, so tests can drive the controller
 * without a toolkit or a real volume. The view records what it is shown and answers questions from
 * queues the test fills beforehand. Simulated user actions change the view's state first and then
 * call the controller. One source logs each call as a line of text and hands out queued results,
 * while the other holds an import at a gate until the test releases it.
 */
#include "tests/ui/forms/fake_saves.h"

#include <algorithm>
#include <utility>

#include "tests/support/answer_queue.h"
#include "tests/ui/forms/xpr_picture.h"

namespace kallowen::ui::testing {

void FakeSavesFormView::SetCaption(std::string_view control, std::string_view text) {
  captions[std::string(control)] = std::string(text);
}

void FakeSavesFormView::FillTree(const std::vector<TreeItem>& items) {
  tree = items;
  // Places are indexes into the tree, so a selection made in the old tree would point at the wrong
  // lines in the new one.
  selected.clear();
}

std::optional<std::string> FakeSavesFormView::AskExportFileName(std::string_view suggested) {
  suggestedExports.emplace_back(suggested);
  return Next(exports);
}

std::optional<int> FakeSavesFormView::AskCopyTarget(const std::vector<std::string>& entries) {
  copyMenus.push_back(entries);
  return kallowen::testing::NextAnswer(copyTargets, unexpected);
}

std::optional<int> FakeSavesFormView::AskImageSize(const std::vector<std::string>& entries) {
  sizeMenu = entries;
  // Only an empty queue counts as unexpected. A queued nullopt is a planned answer and is passed
  // on without being counted.
  if (sizes.empty()) {
    ++unexpected;
    return std::nullopt;
  }
  const std::optional<int> chosen = sizes.front();
  sizes.pop_front();
  return chosen;
}

bool FakeSavesFormView::Confirm(std::string_view question) {
  questions.emplace_back(question);
  return kallowen::testing::NextAnswer(answers, unexpected, false);
}

void FakeSavesFormView::RunInBackground(std::function<void(const Report& report)> work, Report progress,
                                        std::function<void()> finished) {
  // Bundles the work and its completion into one call, so both run on the calling thread, now or
  // from RunHeld. It captures this, so the view must outlive any held run.
  auto run = [this, work = std::move(work), progress = std::move(progress), finished = std::move(finished)] {
    work([&](std::uint64_t done, std::uint64_t total) {
      progress(done, total);
      // Read after progress has run, so the line records the caption as that step left it.
      progressLines.push_back(Caption("Label1"));
    });
    finished();
  };
  if (holdWork) {
    held.push_back(std::move(run));
  } else {
    run();
  }
}

// Sorts by item and then child, whatever order the test gave. A negative child means the game's
// own line and so comes before its saves: {1,0}, {0,2}, {0,-1} becomes {0,-1}, {0,2}, {1,0}. The
// controller is not told; SelectLines does that.
void FakeSavesFormView::SelectItems(const std::vector<TreePlace>& places) {
  selected = places;
  std::sort(selected.begin(), selected.end(), [](const TreePlace& a, const TreePlace& b) {
    return std::pair(a.item, a.child) < std::pair(b.item, b.child);
  });
}

void FakeSavesFormView::Select(std::optional<TreePlace> place) {
  SelectLines(place ? std::vector{*place} : std::vector<TreePlace>{});
}

void FakeSavesFormView::SelectLines(std::vector<TreePlace> places) {
  SelectItems(places);
  // The selection is already in place here, so a handler that asks the view for it gets the new
  // one.
  if (controller != nullptr) controller->TreeView1Change();
}

void FakeSavesFormView::ChooseDrive(int entry) {
  drive = entry;
  if (controller != nullptr) controller->ComboBox1Change();
}

// Gives the first cell of each selected line, with saves indented by two spaces as in Lines, so
// the two can be compared. A place outside the tree throws from at().
std::vector<std::string> FakeSavesFormView::SelectedLines() const {
  std::vector<std::string> lines;
  for (const TreePlace& place : selected) {
    const TreeItem& game = tree.at(static_cast<std::size_t>(place.item));
    lines.push_back(place.child < 0 ? game.cells.at(0)
                                    : "  " + game.children.at(static_cast<std::size_t>(place.child)).cells.at(0));
  }
  return lines;
}

void FakeSavesFormView::RunHeld() {
  std::vector<std::function<void()>> now;
  // Swapping first empties the held list, so work queued by one of these runs waits for the next
  // RunHeld and does not change the vector being walked.
  now.swap(held);
  for (auto& run : now) run();
}

std::string FakeSavesFormView::Caption(std::string_view control) const {
  const auto found = captions.find(control);
  return found == captions.end() ? std::string() : found->second;
}

// A control whose state was never set counts as disabled.
bool FakeSavesFormView::Enabled(std::string_view control) const {
  const auto found = enabled.find(control);
  return found != enabled.end() && found->second;
}

std::vector<std::string> FakeSavesFormView::Lines() const {
  std::vector<std::string> lines;
  for (const TreeItem& item : tree) {
    lines.push_back(item.cells.at(0));
    for (const TreeItem& child : item.children) lines.push_back("  " + child.cells.at(0));
  }
  return lines;
}

std::optional<std::string> FakeSavesFormView::Next(std::deque<std::optional<std::string>>& queue) {
  return kallowen::testing::NextAnswer(queue, unexpected);
}

// --- FakeSavesSource -----------------------------------------------------------

namespace {

// A whole game gives "T" and a single save gives "T/S". The overloads below build on this, and
// tests compare the resulting text in the call log.
std::string Named(const SavesSelection& what) {
  return what.saveFolder.empty() ? what.titleId : what.titleId + "/" + what.saveFolder;
}

// "T/S,T2": the chosen games and saves as one word; empty for the whole unit.
std::string Named(const std::vector<SavesSelection>& what) {
  std::string named;
  for (const SavesSelection& one : what) named += (named.empty() ? "" : ",") + Named(one);
  return named;
}

// " replace T/S keep T2/S2": the choices, when there are any.
std::string Named(const SavesChoices& choices) {
  // The parts come in a fixed order, each with a leading blank, so they can be appended straight
  // to a call line, and default choices add nothing to it.
  std::string named;
  if (!choices.replace.empty()) named += " replace " + Named(choices.replace);
  if (!choices.keep.empty()) named += " keep " + Named(choices.keep);
  if (!choices.from.empty()) named += " from " + choices.from;
  if (!choices.game.empty()) named += " game " + choices.game;
  if (choices.replaceTitleData) named += " replace title data";
  return named;
}

}  // namespace

SavesListing FakeSavesSource::List(const SavesTarget& target) {
  calls.push_back("list " + target.path);
  return listing;
}

SavesResult FakeSavesSource::Import(const SavesTarget&, const std::string& archive, const SavesChoices& choices,
                                    const SavesProgress& progress) {
  calls.push_back("import " + archive + Named(choices));
  return Answer(progress);
}

SavesResult FakeSavesSource::Export(const SavesTarget&, const std::vector<SavesSelection>& what,
                                    const std::string& zipPath, const SavesProgress& progress) {
  calls.push_back("export " + Named(what) + " " + zipPath);
  return Answer(progress);
}

SavesResult FakeSavesSource::Delete(const SavesTarget&, const std::vector<SavesSelection>& what,
                                    const SavesProgress& progress) {
  calls.push_back("delete " + Named(what));
  return Answer(progress);
}

SavesResult FakeSavesSource::Copy(const SavesTarget&, const std::vector<SavesSelection>& what, const SavesTarget& to,
                                  const SavesChoices& choices, const SavesProgress& progress) {
  calls.push_back("copy " + Named(what) + " " + to.path + Named(choices));
  return Answer(progress);
}

SavesResult FakeSavesSource::Format(const SavesTarget& target, const SavesProgress& progress) {
  calls.push_back("format " + target.path);
  return Answer(progress);
}

SavesResult FakeSavesSource::Repair(const SavesTarget& target) {
  calls.push_back("repair " + target.path);
  // An empty progress function makes Answer skip its reporting loop.
  return Answer({});
}

SavesResult FakeSavesSource::MakeImage(const std::string& path, std::uint64_t bytes) {
  calls.push_back("new " + path + " " + std::to_string(bytes));
  return Answer({});
}

// Reports every step before answering: progressSteps of 3 gives (1,3), (2,3), (3,3). Results then
// come from the queue in order, and once it is empty each call succeeds.
SavesResult FakeSavesSource::Answer(const SavesProgress& progress) {
  for (std::uint64_t step = 1; progress && step <= progressSteps; ++step) progress(step, progressSteps);
  if (next.empty()) return MakeSavesResult(Outcome::Success(), SavesRefusal::None, true);
  SavesResult result = next.front();
  next.pop_front();
  return result;
}

// --- GatedSavesSource ----------------------------------------------------------

SavesResult GatedSavesSource::Import(const SavesTarget&, const std::string&, const SavesChoices&,
                                     const SavesProgress& progress) {
  // Reported before the lock is taken, so a callback that calls Started does not block on the
  // mutex.
  progress(1, 4);
  std::unique_lock lock(mutex_);
  started_ = true;
  // Waiting gives up the mutex, which lets Started and Release in. The predicate also covers a
  // Release that came first, and spurious wakeups.
  wake_.wait(lock, [this] { return released_; });
  lock.unlock();
  progress(4, 4);
  return {};
}

bool GatedSavesSource::Started() {
  std::lock_guard lock(mutex_);
  return started_;
}

void GatedSavesSource::Release() {
  std::lock_guard lock(mutex_);
  // The flag is never reset here, so later imports pass the gate without waiting.
  released_ = true;
  wake_.notify_all();
}

namespace {
constexpr Rgb kBlue{30, 80, 220}, kYellow{250, 210, 40}, kGreen{60, 200, 90}, kDarkGreen{10, 70, 30},
    kSky{90, 140, 240}, kNavy{10, 20, 70}, kRed{220, 40, 40}, kGrey{60, 60, 60};
}  // namespace

// A fixed listing with a game of two saves, one of a single save, and one with neither name nor
// saves. Each game's size is its saves plus 16384 bytes: 65536 + 32768 + 16384 = 114688 for the
// first.
SavesListing ThreeGames() {
  SavesListing listing;
  listing.hasVolume = true;
  listing.consistent = true;
  listing.freeBytes = 31'047'680;
  // The console's pictures, but for the last game's: it shows the placeholder.
  GameInfo racing{"4d530004", "Racing Game", 114688, {2026, 3, 9, 14, 5}, CheckeredFlagPicture(128), {}};
  racing.saves.push_back({"a1b2c3d4e5f6", "Career", 65536, {2026, 3, 9, 14, 5}, DiscPicture(64, kBlue, kYellow)});
  racing.saves.push_back(
      {"0f0e0d0c0b0a", "Time Trial", 32768, {2026, 2, 21, 19, 42}, StripesPicture(64, kGreen, kDarkGreen)});
  listing.games.push_back(racing);
  GameInfo marine{"41560017", "Space Marine Saga", 49152, {2025, 12, 31, 23, 59}, StripesPicture(128, kSky, kNavy),
                  {}};
  marine.saves.push_back(
      {"5f4e3d2c1b0a", "Legendary, Level 7", 32768, {2025, 12, 31, 23, 59}, DiscPicture(64, kRed, kGrey)});
  listing.games.push_back(marine);
  listing.games.push_back({"54540059", "", 16384, {2024, 7, 4, 10, 0}, {}, {}});
  return listing;
}

}  // namespace kallowen::ui::testing
