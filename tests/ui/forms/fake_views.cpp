/*
 * Replaces the main window with maps, queues and counters that a test can read. Choose() and
 * Close() play the window's events and reach the controller only when `controller` is set; the
 * modal disclaimer is whatever `aboutBox` does, run before ShowAboutBoxModal() returns.
 */
#include "tests/ui/forms/fake_views.h"

#include "tests/support/answer_queue.h"

namespace kallowen::ui::testing {

Drive MakeDrive(char letter, const std::string& volumePath, const std::string& label) {
  Drive drive;
  drive.letter = letter;
  // The letter has to come first: SelectedDriveLetter() reads it back from the entry's first
  // character.
  drive.text = std::string(1, letter) + ": " + label;
  drive.volumePath = volumePath;
  drive.name = label;
  return drive;
}

void FakeForm1View::SetCaption(std::string_view control, std::string_view text) {
  captions[std::string(control)] = std::string(text);
}

void FakeForm1View::FillDriveList(const DriveList& list) {
  driveEntries.clear();
  for (const Drive& drive : list.drives) driveEntries.push_back(drive.text);
  selected = list.initial;
}

char FakeForm1View::SelectedDriveLetter() const {
  // Nothing selected, or an index past the list, gives the zero character.
  if (selected < 0 || selected >= static_cast<int>(driveEntries.size())) return 0;
  const std::string& text = driveEntries[static_cast<std::size_t>(selected)];
  return text.empty() ? char{0} : text.front();
}

void FakeForm1View::ShowAboutBoxModal() {
  ++aboutBoxShows;
  if (aboutBox) aboutBox();
}

void FakeForm1View::Close() {
  // Counted before the close event, so a test sees the request even without a controller.
  ++closes;
  if (controller != nullptr) controller->FormClose();
}

void FakeForm1View::Choose(int index) {
  selected = index;
  if (controller != nullptr) controller->DriveChosen();
}

std::string FakeForm1View::Caption(std::string_view control) const {
  const auto found = captions.find(control);
  return found == captions.end() ? std::string() : found->second;
}

std::optional<std::string> FakeForm1View::Next(std::deque<std::optional<std::string>>& answers) {
  return kallowen::testing::NextAnswer(answers, unexpectedDialogs);
}

}  // namespace kallowen::ui::testing
