#pragma once

#include <QObject>
#include <QTimer>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tests/ui/forms/fake_views.h"  // FixedDrives, MakeDrive
#include "ui/qt/file_dialogs.h"
#include "ui/qt/saves_dialogs.h"

class QPushButton;

namespace kallowen::ui {
class TDriveComboBox;
}

namespace kallowen::ui::testing {

// Answers the file dialogs from queues: a path, or nothing for "Cancel". An
// empty queue answers "Cancel" and counts as unexpected. `fault`, when set, is
// thrown from the next dialog instead.
class ScriptedDialogs final : public FileDialogs {
 public:
  std::deque<std::optional<std::string>> opens;
  std::deque<std::optional<std::string>> saves;
  std::optional<std::string> fault;
  int unexpected = 0;

  std::optional<std::string> OpenFileName(QWidget*) override { return Next(opens); }
  std::optional<std::string> SaveFileName(QWidget*) override { return Next(saves); }

 private:
  std::optional<std::string> Next(std::deque<std::optional<std::string>>& answers);
};

// The saves window's questions answered from queues, as ScriptedDialogs does;
// an empty queue of answers says No and counts as unexpected.
class ScriptedSavesDialogs final : public SavesDialogs {
 public:
  std::deque<std::optional<std::string>> images, imports, exports, newImages;
  std::deque<bool> answers;
  std::vector<std::string> questions, failures, suggested;
  int unexpected = 0;

  std::optional<std::string> ImageFileName(QWidget*) override { return Next(images); }
  std::optional<std::string> ImportSource(QWidget*) override { return Next(imports); }
  std::optional<std::string> ExportFileName(QWidget*, std::string_view name) override {
    suggested.emplace_back(name);
    return Next(exports);
  }
  std::optional<std::string> NewImageFileName(QWidget*, std::string_view) override { return Next(newImages); }
  bool Confirm(QWidget*, std::string_view question) override;
  void Failure(QWidget*, std::string_view sentence) override { failures.emplace_back(sentence); }

 private:
  std::optional<std::string> Next(std::deque<std::optional<std::string>>& queue);
};

// Clicks a button as a user would, which is only possible when it is visible
// and enabled; reports a test failure and clicks nothing otherwise.
void ClickAsUser(QPushButton* button);

// Chooses the entry `index` from the drive list's drop-down, as a user does.
void ChooseDrive(TDriveComboBox* list, int index);

// Steps that run from the event loop, each once its condition holds, so a test
// can act while a modal loop (the disclaimer, a message box) is running: each
// step returns to the loop instead of blocking it. A step whose condition has
// not held after a generous while fails the test and ends every running loop.
class Steps final : public QObject {
 public:
  Steps();
  Steps& When(std::string what, std::function<bool()> ready, std::function<void()> act = {});
  void Start() { timer_.start(); }
  bool Done() const { return next_ == steps_.size(); }

 private:
  struct Step {
    std::string what;
    std::function<bool()> ready;
    std::function<void()> act;
  };
  void Poll();

  std::vector<Step> steps_;
  std::size_t next_ = 0;
  int pollsOfThisStep_ = 0;
  QTimer timer_;
};

// Closes the next modal dialog (a message box) once it appears, keeping its text.
class ModalCloser final : public QObject {
 public:
  ModalCloser();
  QString text;   // the text of the dialog it closed
  bool closed = false;

 private:
  QTimer timer_;
};

}  // namespace kallowen::ui::testing
