#include "tests/ui/forms/fake_saves.h"

namespace kallowen::ui::testing {

void FakeSavesFormView::SetCaption(std::string_view control, std::string_view text) {
  captions[std::string(control)] = std::string(text);
}

void FakeSavesFormView::FillTree(const std::vector<TreeItem>& items) {
  tree = items;
  selected.reset();
}

std::optional<std::string> FakeSavesFormView::AskExportFileName(std::string_view suggested) {
  suggestedExports.emplace_back(suggested);
  return Next(exports);
}

bool FakeSavesFormView::Confirm(std::string_view question) {
  questions.emplace_back(question);
  if (answers.empty()) {
    ++unexpected;
    return false;
  }
  const bool yes = answers.front();
  answers.pop_front();
  return yes;
}

void FakeSavesFormView::RunInBackground(std::function<void(const Report& report)> work, Report progress,
                                        std::function<void()> finished) {
  auto run = [this, work = std::move(work), progress = std::move(progress), finished = std::move(finished)] {
    work([&](std::uint64_t done, std::uint64_t total) {
      progress(done, total);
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

void FakeSavesFormView::Select(std::optional<TreePlace> place) {
  selected = place;
  if (controller != nullptr) controller->TreeView1Change();
}

void FakeSavesFormView::RunHeld() {
  std::vector<std::function<void()>> now;
  now.swap(held);
  for (auto& run : now) run();
}

std::string FakeSavesFormView::Caption(std::string_view control) const {
  const auto found = captions.find(control);
  return found == captions.end() ? std::string() : found->second;
}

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
  if (queue.empty()) {
    ++unexpected;
    return std::nullopt;
  }
  std::optional<std::string> answer = queue.front();
  queue.pop_front();
  return answer;
}

// --- FakeSavesSource -----------------------------------------------------------

namespace {

std::string Named(const SavesSelection& what) {
  return what.saveFolder.empty() ? what.titleId : what.titleId + "/" + what.saveFolder;
}

}  // namespace

SavesListing FakeSavesSource::List(const SavesTarget& target) {
  calls.push_back("list " + target.path);
  return listing;
}

SavesResult FakeSavesSource::Import(const SavesTarget&, const std::string& archive, bool replace,
                                    const SavesProgress& progress) {
  calls.push_back("import " + archive + (replace ? " replace" : ""));
  return Answer(progress);
}

SavesResult FakeSavesSource::Export(const SavesTarget&, const SavesSelection& what, const std::string& zipPath,
                                    const SavesProgress& progress) {
  calls.push_back("export " + Named(what) + " " + zipPath);
  return Answer(progress);
}

SavesResult FakeSavesSource::Delete(const SavesTarget&, const SavesSelection& what, const SavesProgress& progress) {
  calls.push_back("delete " + Named(what));
  return Answer(progress);
}

SavesResult FakeSavesSource::Format(const SavesTarget& target, const SavesProgress& progress) {
  calls.push_back("format " + target.path);
  return Answer(progress);
}

SavesResult FakeSavesSource::Answer(const SavesProgress& progress) {
  for (std::uint64_t step = 1; step <= progressSteps; ++step) progress(step, progressSteps);
  if (next.empty()) return SavesResult{Outcome::Success(), SavesRefusal::None, true, {}};
  SavesResult result = next.front();
  next.pop_front();
  return result;
}

}  // namespace kallowen::ui::testing
