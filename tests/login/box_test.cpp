// The skinned message box: results, stacking over its owner, the skin, and
// the unattended rule.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <cstdlib>
#include "support/install_fixture.h"
#include "login/bitmap_button.h"
#include "login/box_dlg.h"

namespace {

// Runs the box for real (not unattended) while the guard lives.
class Attended {
 public:
  // The variable belongs to the whole process, so it must be set before DoModal runs and stay set
  // until it returns.
  Attended() { ::setenv("GX_UNATTENDED", "0", 1); }
  // Puts back 1 rather than the former value: every box after the guard is unattended again, even
  // when the test leaves early through a failed ASSERT.
  ~Attended() { ::setenv("GX_UNATTENDED", "1", 1); }
};

// Acts on `box` once it is shown (from inside its modal run).
void WhenShown(CGXBoxDlg* box, std::function<void(CGXBoxDlg*)> act) {
  // DoModal does not return until the box closes, so the action is queued beforehand and runs from
  // a timer inside the modal loop. The timer holds a plain pointer, so the box must be shown
  // before it is destroyed.
  auto* timer = new QTimer;
  timer->setInterval(5);
  QObject::connect(timer, &QTimer::timeout, [timer, box, act] {
    if (!box->isVisible()) return;
    // Stopped before act runs, because act may open another modal loop, in which a live timer
    // would fire again on the same box. The timer cannot be deleted directly while its own slot is
    // running, hence deleteLater.
    timer->stop();
    timer->deleteLater();
    act(box);
  });
  timer->start();
}

class BoxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_.WriteDefaultSkin(1);
    owner_.resize(400, 300);
    owner_.show();
  }
  testsupport::InstallFolder folder_;
  QWidget owner_;
};

}  // namespace

TEST_F(BoxTest, ResultsOfTheButtonsAndEscape) {
  Attended attended;
  // kOk and kClose are each reached by two routes, a button click and a key, and both must agree.
  const struct {
    const char* name;
    std::function<void(CGXBoxDlg*)> act;
    int result;
  } cases[] = {
      {"ok", [](CGXBoxDlg* b) { QTest::mouseClick(b->OkButton(), Qt::LeftButton); }, CGXBoxDlg::kOk},
      {"cancel", [](CGXBoxDlg* b) { QTest::mouseClick(b->CancelButton(), Qt::LeftButton); }, CGXBoxDlg::kCancel},
      {"escape", [](CGXBoxDlg* b) { QTest::keyClick(b, Qt::Key_Escape); }, CGXBoxDlg::kClose},
      {"enter", [](CGXBoxDlg* b) { QTest::keyClick(b, Qt::Key_Return); }, CGXBoxDlg::kOk},
      {"hidden close", [](CGXBoxDlg* b) { static_cast<QPushButton*>(b->Control(2))->click(); }, CGXBoxDlg::kClose},
  };
  for (const auto& c : cases) {
    CGXBoxDlg box(u"提示", u"注册失败！");
    WhenShown(&box, c.act);
    EXPECT_EQ(box.DoModal(&owner_), c.result) << c.name;
  }
}

TEST_F(BoxTest, SecondNoticeStacksOverTheSameOwner) {
  Attended attended;
  // Records the nesting: the inner DoModal must return before the outer box is closed.
  std::vector<std::string> order;
  CGXBoxDlg first(u"提示", u"第一条");
  WhenShown(&first, [&](CGXBoxDlg*) {
    CGXBoxDlg second(u"提示", u"第二条");
    WhenShown(&second, [&](CGXBoxDlg* top) {
      EXPECT_EQ(top->parentWidget(), &owner_);
      EXPECT_EQ(first.parentWidget(), &owner_);
      EXPECT_TRUE(first.isVisible());  // the first stays open beneath
      order.push_back("second closes");
      QTest::mouseClick(top->CancelButton(), Qt::LeftButton);
    });
    EXPECT_EQ(second.DoModal(&owner_), CGXBoxDlg::kCancel);
    order.push_back("back in the first");
    QTest::mouseClick(first.OkButton(), Qt::LeftButton);
  });
  EXPECT_EQ(first.DoModal(&owner_), CGXBoxDlg::kOk);
  EXPECT_EQ(order, (std::vector<std::string>{"second closes", "back in the first"}));
}

// No Attended guard and no queued action here, so a box that waited for an answer would hang the
// test.
TEST_F(BoxTest, UnattendedBoxLogsAndAnswersAtOnce) {
  CGXBoxDlg box(u"提示", u"此账号不存在！");
  ::testing::internal::CaptureStderr();
  int result = box.DoModal(&owner_);
  std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(result, CGXBoxDlg::kOk);
  EXPECT_NE(err.find("message box: 提示 | 此账号不存在！"), std::string::npos) << err;
  EXPECT_FALSE(box.isVisible());
}

TEST_F(BoxTest, SkinnedLayoutAndScreenshot) {
  CGXBoxDlg box(u"提示", u"恭喜您，注册成功！");
  // Open builds the box without a modal loop, so its geometry can be checked before it is shown.
  box.Open(&owner_);
  EXPECT_EQ(box.size(), QSize(300, 160));
  EXPECT_EQ(box.Control(1012)->pos(), QPoint(3, 1));
  EXPECT_EQ(box.OkButton()->geometry(), QRect(50, 116, 80, 25));
  EXPECT_EQ(box.mask(), QRegion());  // the box keeps its rectangle
  box.show();
  EXPECT_TRUE(testsupport::SaveScreenshot(&box, "message_box"));
  box.hide();
}

TEST_F(BoxTest, MissingSkinKeepsAUsableBox) {
  // SetUp has already written the archive, so removing it leaves an installation without a skin.
  std::filesystem::remove(folder_.Path() / "login.gxp");
  CGXBoxDlg box(u"提示", u"");
  box.Open(&owner_);
  EXPECT_GT(box.width(), 100);
  EXPECT_GT(box.height(), 50);
  EXPECT_EQ(box.OkButton()->ImageCount(), 0);
  EXPECT_EQ(box.Text(), u"");
}
