#include "test_support.h"

using WebPagesTest = ServiceFixture;

TEST_F(WebPagesTest, HandTheSignInToTheApp) {
  const HttpResult signin = raw("GET", "/signin?invite=abc_1", {});
  ASSERT_EQ(signin.status, 200);
  EXPECT_TRUE(signin.raw.contains("parlint://auth?code="));
  EXPECT_TRUE(signin.raw.contains("\"abc_1\""));
  EXPECT_TRUE(signin.header("Content-Security-Policy").contains("frame-ancestors 'none'"));
  // A code outside the charset is not carried into the page.
  const HttpResult hostile = raw("GET", "/signin?invite=%3C/script%3E", {});
  EXPECT_FALSE(hostile.raw.contains("</script>\""));
  EXPECT_TRUE(hostile.raw.contains("const invite=null"));

  const HttpResult landing = raw("GET", "/tr/invite/Abc123", {});
  ASSERT_EQ(landing.status, 200);
  EXPECT_TRUE(landing.raw.contains("parlint://invite/Abc123"));
  EXPECT_TRUE(landing.raw.contains("Uygulamada a"));
  // %22 decodes to a double quote, so the invite route answers 404 rather than build a page.
  EXPECT_EQ(raw("GET", "/en/invite/a%22b", {}).status, 404);
}
