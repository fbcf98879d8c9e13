// TForm1: the definition of the main window's controls. The handlers are in
// Unit1_handlers.cpp.
#include "ui/qt/Unit1.h"

#include <QAction>
#include <QFrame>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>

#include "ui/qt/drive_combo_box.h"
#include "ui/qt/exception_box.h"
#include "ui/qt/form_controls.h"

namespace kallowen::ui {

TForm1::TForm1(DriveSource& drives, FileDialogs& dialogs, QWidget* parent)
    : QMainWindow(parent), drives_(drives), dialogs_(dialogs) {
  setObjectName(QStringLiteral("Form1"));
  setWindowTitle(QStringLiteral("Kallowen Sarnvik limited Edition"));
  // Single fixed border; system menu, minimise and close, no maximise.
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowCloseButtonHint);
  ApplyFormLook(this);

  CreateFrame();
  CreateRawconvertPage();
  CreateFlashWritePage();
  CreateDrivePanel();
  SetTabOrder();
  ConnectHandlers();

  // The client area is 419 x 280 below the menu bar; the user cannot resize it.
  setFixedSize(kClientWidth, MainMenu1->sizeHint().height() + kClientHeight);
}

TForm1::~TForm1() = default;

void TForm1::CreateFrame() {
  MainMenu1 = new QMenuBar(this);
  MainMenu1->setObjectName(QStringLiteral("MainMenu1"));
  Exit1 = MainMenu1->addAction(QStringLiteral("Exit"));
  Exit1->setObjectName(QStringLiteral("Exit1"));
  Info1 = MainMenu1->addAction(QStringLiteral("Info"));
  Info1->setObjectName(QStringLiteral("Info1"));
  setMenuBar(MainMenu1);

  Client = new QWidget(this);
  Client->setObjectName(QStringLiteral("Client"));
  Client->setFixedSize(kClientWidth, kClientHeight);
  setCentralWidget(Client);

  Label1 = MakeLabel(Client, "Label1", 8, 40, QStringLiteral("Label1"));

  StatusBar1 = new QStatusBar(Client);
  StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
  StatusBar1->setSizeGripEnabled(false);
  StatusBar1->setGeometry(0, 261, kClientWidth, 19);
  auto* panel = new QLabel(StatusBar1);  // the one panel, never written
  panel->setObjectName(QStringLiteral("StatusBar1Panel0"));
  panel->setFixedWidth(50);
  panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  StatusBar1->addWidget(panel);

  PageControl1 = new QTabWidget(Client);
  PageControl1->setObjectName(QStringLiteral("PageControl1"));
  PageControl1->setGeometry(232, 0, 187, 261);
  TabSheet1 = new QWidget;
  TabSheet1->setObjectName(QStringLiteral("TabSheet1"));
  PageControl1->addTab(TabSheet1, QStringLiteral("Rawconvert"));
  TabSheet2 = new QWidget;
  TabSheet2->setObjectName(QStringLiteral("TabSheet2"));
  PageControl1->addTab(TabSheet2, QStringLiteral("Flash Write"));
  PageControl1->setCurrentWidget(TabSheet2);
}

void TForm1::CreateRawconvertPage() {
  Button1 = MakeButton(TabSheet1, "Button1", {16, 16, 137, 25}, QStringLiteral("Open 32 MB image"));
  Button2 = MakeButton(TabSheet1, "Button2", {16, 48, 137, 25}, QStringLiteral("Save 64 MB image"));
  Button3 = MakeButton(TabSheet1, "Button3", {16, 80, 137, 25}, QStringLiteral("Save 128 MB image"));
  Button4 = MakeButton(TabSheet1, "Button4", {16, 112, 137, 25}, QStringLiteral("Save 256 MB image"));
  Button5 = MakeButton(TabSheet1, "Button5", {16, 176, 75, 25}, QStringLiteral("Close"));
}

void TForm1::CreateFlashWritePage() {
  Button6 = MakeButton(TabSheet2, "Button6", {16, 48, 137, 25}, QStringLiteral("Write to 32 MB Stick"));
  Button8 = MakeButton(TabSheet2, "Button8", {16, 80, 137, 25}, QStringLiteral("Write to 64 MB Stick"));
  Button9 = MakeButton(TabSheet2, "Button9", {16, 112, 137, 25}, QStringLiteral("Write to 128 MB Stick"));
  Button10 = MakeButton(TabSheet2, "Button10", {16, 144, 137, 25}, QStringLiteral("Write to 256 MB Stick"));
  Button12 = MakeButton(TabSheet2, "Button12", {16, 16, 137, 25}, QStringLiteral("Open 32 MB image"));
}

void TForm1::CreateDrivePanel() {
  DriveComboBox1 = new TDriveComboBox(Client);
  DriveComboBox1->setObjectName(QStringLiteral("DriveComboBox1"));
  DriveComboBox1->setGeometry(8, 16, 185, 19);

  Panel1 = new QFrame(Client);
  Panel1->setObjectName(QStringLiteral("Panel1"));
  Panel1->setFrameStyle(QFrame::Panel | QFrame::Raised);
  Panel1->setGeometry(8, 64, 185, 185);
  Label2 = MakeLabel(Panel1, "Label2", 8, 16, QStringLiteral("Label2"));
  Label3 = MakeLabel(Panel1, "Label3", 8, 32, QStringLiteral("Label3"));
  Label4 = MakeLabel(Panel1, "Label4", 8, 48, QStringLiteral("Label4"));
  Label5 = MakeLabel(Panel1, "Label5", 8, 64, QStringLiteral("Label5"));
  Label6 = MakeLabel(Panel1, "Label6", 8, 80, QStringLiteral("Label6"));
  Button7 = MakeButton(Panel1, "Button7", {8, 120, 161, 25}, QStringLiteral("Read the first bytes"));
  Button7->hide();
  Button11 = MakeButton(Panel1, "Button11", {48, 144, 75, 25}, QStringLiteral("Close"));
}

void TForm1::SetTabOrder() {
  // The frame: the pages, then the drive list and the drive panel.
  setTabOrder(PageControl1, DriveComboBox1);
  setTabOrder(DriveComboBox1, Button7);
  setTabOrder(Button7, Button11);
  // "Rawconvert" in order; on "Flash Write" Button12 sits on top but comes last.
  setTabOrder(Button1, Button2);
  setTabOrder(Button2, Button3);
  setTabOrder(Button3, Button4);
  setTabOrder(Button4, Button5);
  setTabOrder(Button6, Button8);
  setTabOrder(Button8, Button9);
  setTabOrder(Button9, Button10);
  setTabOrder(Button10, Button12);
}

void TForm1::ConnectHandlers() {
  const auto on = [this](QPushButton* button, void (TForm1::*handler)()) {
    connect(button, &QPushButton::clicked, this, Guarded([this, handler] { (this->*handler)(); }));
  };
  on(Button1, &TForm1::Button1Click);
  on(Button12, &TForm1::Button1Click);
  on(Button2, &TForm1::Button2Click);
  on(Button3, &TForm1::Button3Click);
  on(Button4, &TForm1::Button4Click);
  on(Button5, &TForm1::Button5Click);
  on(Button11, &TForm1::Button5Click);
  on(Button6, &TForm1::Button6Click);
  on(Button7, &TForm1::Button7Click);
  on(Button8, &TForm1::Button8Click);
  on(Button9, &TForm1::Button9Click);
  on(Button10, &TForm1::Button10Click);
  connect(Exit1, &QAction::triggered, this, Guarded([this] { Exit1Click(); }));
  connect(Info1, &QAction::triggered, this, Guarded([this] { Info1Click(); }));
  connect(DriveComboBox1, &TDriveComboBox::Change, this, Guarded([this] { DriveComboBox1Change(); }));
}

}  // namespace kallowen::ui
