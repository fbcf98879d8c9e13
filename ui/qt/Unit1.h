#pragma once

#include <QMainWindow>
#include <cstdint>

#include "core/capacity.h"
#include "core/outcome.h"
#include "core/working_image.h"
#include "volume/raw_volume.h"

class QAction;
class QFrame;
class QLabel;
class QMenuBar;
class QPushButton;
class QStatusBar;
class QTabWidget;

namespace kallowen::ui {

class DriveSource;
class FileDialogs;
class TAboutBox;
class TDriveComboBox;

// The main window: the status line, the drive list and panel, and the pages
// "Rawconvert" (expanded image files) and "Flash Write" (writing a stick). It
// owns the working image. Every operation runs inside its handlers.
class TForm1 final : public QMainWindow {
  Q_OBJECT

 public:
  static constexpr int kClientWidth = 419;
  static constexpr int kClientHeight = 280;

  TForm1(DriveSource& drives, FileDialogs& dialogs, QWidget* parent = nullptr);
  ~TForm1() override;

  // The disclaimer that FormShow and Info1Click open; none, and they open nothing.
  void SetAboutBox(TAboutBox* aboutBox) { AboutBox = aboutBox; }

  const WorkingImage& Image() const { return image_; }
  std::uint64_t DiskSize() const { return DiskSize_; }

  void setVisible(bool visible) override;

  // Controls, named as the form defines them.
  QMenuBar* MainMenu1;
  QAction* Exit1;
  QAction* Info1;
  QWidget* Client;  // the client area below the menu bar
  QLabel* Label1;   // the status line
  QStatusBar* StatusBar1;
  QTabWidget* PageControl1;
  QWidget* TabSheet1;  // "Rawconvert"
  QPushButton* Button1;
  QPushButton* Button2;
  QPushButton* Button3;
  QPushButton* Button4;
  QPushButton* Button5;
  QWidget* TabSheet2;  // "Flash Write"
  QPushButton* Button6;
  QPushButton* Button8;
  QPushButton* Button9;
  QPushButton* Button10;
  QPushButton* Button12;
  TDriveComboBox* DriveComboBox1;
  QFrame* Panel1;
  QLabel* Label2;
  QLabel* Label3;
  QLabel* Label4;
  QLabel* Label5;
  QLabel* Label6;
  QPushButton* Button7;  // hidden, never shown
  QPushButton* Button11;

 signals:
  // The window has closed; the program ends.
  void Closed();

 public slots:
  void Button1Click();
  void Button2Click();
  void Button3Click();
  void Button4Click();
  void Button5Click();
  void Exit1Click();
  void Info1Click();
  void FormShow();
  void FormClose();
  void DriveComboBox1Change();
  void Button6Click();
  void Button7Click();
  void Button8Click();
  void Button9Click();
  void Button10Click();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void CreateFrame();
  void CreateRawconvertPage();
  void CreateFlashWritePage();
  void CreateDrivePanel();
  void SetTabOrder();
  void ConnectHandlers();

  char DriveLetter() const;
  void SaveExpandedImage(StickCapacity capacity);
  void WriteToStick(StickCapacity capacity);
  void ShowOutcome(const Outcome& outcome);
  void EnableWriteButtons(bool enabled);

  DriveSource& drives_;
  FileDialogs& dialogs_;
  TAboutBox* AboutBox = nullptr;
  WorkingImage image_;            // ImageBuffer, ImageSize
  std::uint64_t DiskSize_ = 0;    // of the last successful geometry query
  MediumId probedMedium_;         // what the last probe saw; a stick write must find the same
  bool everShown_ = false;
  bool closed_ = false;
};

}  // namespace kallowen::ui
