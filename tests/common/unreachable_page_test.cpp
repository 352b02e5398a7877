// Our page for a web control whose page cannot be loaded.
#include <gtest/gtest.h>

#include "common/unreachable_page.h"

namespace {

TEST(UnreachablePage, NamesTheAddressAsTextInTheGivenColours) {
  struct Case {
    std::string address, shown;
  };
  const std::vector<Case> cases = {
      {"http://127.0.0.1:47006/login.html", "http://127.0.0.1:47006/login.html"},
      // An ini value is shown, never taken as markup.
      {"http://x/\"><script>alert(1)</script>", "http://x/&quot;&gt;&lt;script&gt;alert(1)&lt;/script&gt;"},
      {"http://x/?a=1&b='2'", "http://x/?a=1&amp;b=&#39;2&#39;"},
  };
  for (const Case& c : cases) {
    const std::string page = common::UnreachablePageHtml(c.address, 0x2059ac, 0xffffff);
    EXPECT_NE(page.find("地址：" + c.shown + "<"), std::string::npos) << page;
    EXPECT_EQ(page.find("<script>"), std::string::npos) << page;
    EXPECT_NE(page.find("background:#2059ac"), std::string::npos) << page;
    EXPECT_NE(page.find("color:#ffffff"), std::string::npos) << page;
    EXPECT_NE(page.find("网页无法打开"), std::string::npos);
  }
}

}  // namespace
