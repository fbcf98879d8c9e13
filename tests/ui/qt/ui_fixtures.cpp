/*
 * Plays the user for the window tests: scripted answers stand in for the dialogs, helpers send
 * real mouse clicks, and Steps and ModalCloser act from timers while an event loop runs. Both
 * poll, so they go on working inside a modal loop that blocks the test's own code. Failures are
 * reported through gtest without throwing, so the loop can still unwind.
 */
#include "tests/ui/qt/ui_fixtures.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include "tests/support/answer_queue.h"
#include "ui/qt/drive_combo_box.h"

namespace kallowen::ui::testing {
namespace {

constexpr int kPollMs = 10;
// 30000 / 10 gives 3000 polls, counted anew for each step.
constexpr int kGiveUpPolls = 30000 / kPollMs;  // a step that has not happened in 30 s never will

}  // namespace

std::optional<std::string> ScriptedDialogs::Next(std::deque<std::optional<std::string>>& answers) {
  if (fault) {
    const std::string message = *fault;
    // Cleared before the throw, so only one dialog fails and the next is answered from its queue
    // again.
    fault.reset();
    throw std::runtime_error(message);
  }
  return kallowen::testing::NextAnswer(answers, unexpected);
}

bool ScriptedSavesDialogs::Confirm(QWidget*, std::string_view question) {
  questions.emplace_back(question);
  return kallowen::testing::NextAnswer(answers, unexpected, false);
}

std::optional<std::string> ScriptedSavesDialogs::Next(std::deque<std::optional<std::string>>& queue) {
  return kallowen::testing::NextAnswer(queue, unexpected);
}

void ClickAsUser(QPushButton* button) {
  if (!button->isVisible() || !button->isEnabled()) {
    ADD_FAILURE() << button->objectName().toStdString() << " cannot be clicked: visible "
                  << button->isVisible() << ", enabled " << button->isEnabled();
    return;
  }
  QTest::mouseClick(button, Qt::LeftButton);
}

void ChooseDrive(TDriveComboBox* list, int index) {
  // The popup has to be open first, so that its view is laid out and the entry has a rectangle to
  // click.
  list->showPopup();
  QAbstractItemView* view = list->view();
  const QRect entry = view->visualRect(view->model()->index(index, 0));
  QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, entry.center());
}

Steps::Steps() {
  timer_.setInterval(kPollMs);
  connect(&timer_, &QTimer::timeout, this, &Steps::Poll);
}

Steps& Steps::When(std::string what, std::function<bool()> ready, std::function<void()> act) {
  steps_.push_back({std::move(what), std::move(ready), std::move(act)});
  return *this;
}

void Steps::Poll() {
  if (Done()) {
    timer_.stop();
    return;
  }
  Step& step = steps_[next_];
  if (!step.ready()) {
    if (++pollsOfThisStep_ < kGiveUpPolls) return;
    timer_.stop();
    ADD_FAILURE() << "never happened: " << step.what;
    QCoreApplication::exit(1);
    return;
  }
  // Moves on before the action runs, so polls inside a modal loop opened by it already wait for
  // the next step. Done() therefore turns true when the last action is queued, not when it has
  // finished.
  ++next_;
  pollsOfThisStep_ = 0;
  // From a timer of its own: an action that opens a modal loop would otherwise
  // hold this timer, which Qt does not fire again while its handler runs.
  if (step.act) QTimer::singleShot(0, this, std::move(step.act));
}

ModalCloser::ModalCloser() {
  timer_.setInterval(kPollMs);
  connect(&timer_, &QTimer::timeout, this, [this] {
    // Other modal windows give null here and are left open while polling goes on.
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr) return;
    timer_.stop();
    text = box->text();
    closed = true;
    box->done(QMessageBox::Ok);
  });
  timer_.start();
}

}  // namespace kallowen::ui::testing
