/*
 * Checks the settings that a test run may override through environment variables: the service
 * origins, the updater key and the updater stall limit. Each function receives the environment as
 * an argument, so the cases build their own and leave the process environment alone.
 * PARLINT_TEST_OVERRIDES selects the expected result, since a build without it must ignore these
 * variables.
 */
#include "startup.h"
#include "build_config.h"

#include <gtest/gtest.h>

using namespace parlint;

TEST(Startup, ATestRunNamesItsOwnServiceOnlyInTestBuilds) {
  const ServiceOrigins built{QStringLiteral("https://api.example.test"), QStringLiteral("https://example.test")};
  QProcessEnvironment none;
  QProcessEnvironment api_only;
  api_only.insert(QStringLiteral("PARLINT_TEST_API_ORIGIN"), QStringLiteral("http://127.0.0.1:41234"));
  QProcessEnvironment both = api_only;
  both.insert(QStringLiteral("PARLINT_TEST_WEB_ORIGIN"), QStringLiteral("http://127.0.0.1:41235"));

  // Joins both origins into one string, so a single comparison covers the pair.
  const auto run = [&](const QProcessEnvironment& env) {
    const ServiceOrigins o = service_origins_for_run(built, env);
    return (o.api + u' ' + o.web).toStdString();
  };
  EXPECT_EQ(run(none), "https://api.example.test https://example.test");
  if (PARLINT_TEST_OVERRIDES) {
    // With only the API origin given, the web origin follows it and both become port 41234, not a
    // mix of test and built-in services.
    EXPECT_EQ(run(api_only), "http://127.0.0.1:41234 http://127.0.0.1:41234");
    EXPECT_EQ(run(both), "http://127.0.0.1:41234 http://127.0.0.1:41235");
  } else {
    EXPECT_EQ(run(both), "https://api.example.test https://example.test");
  }
}

TEST(Startup, ATestRunNamesItsOwnUpdateKeyOnlyInTestBuilds) {
  QProcessEnvironment test_key;
  // The spaces are trimmed from the key. A value of spaces alone counts as unset, and a variable
  // without TEST in its name has no effect in either build.
  test_key.insert(QStringLiteral("PARLINT_TEST_UPDATER_PUBKEY"), QStringLiteral(" RWQtest "));
  QProcessEnvironment blank;
  blank.insert(QStringLiteral("PARLINT_TEST_UPDATER_PUBKEY"), QStringLiteral("  "));
  QProcessEnvironment other;
  other.insert(QStringLiteral("PARLINT_UPDATER_PUBKEY"), QStringLiteral("RWQother"));
  // The empty built-in key shows that a run without an override returns it unchanged.
  for (const QString& built : {QStringLiteral("RWQbuilt"), QString()}) {
    EXPECT_EQ(updater_key_for_run(built, QProcessEnvironment()), built);
    EXPECT_EQ(updater_key_for_run(built, blank), built);
    EXPECT_EQ(updater_key_for_run(built, other), built);
    EXPECT_EQ(updater_key_for_run(built, test_key), PARLINT_TEST_OVERRIDES ? QStringLiteral("RWQtest") : built);
  }
}

TEST(Startup, UpdaterStallLimitIsAMinuteUnlessATestBuildShortensIt) {
  const std::chrono::milliseconds minute{60000};
  // Only a positive whole number shortens the limit: " 250 " is trimmed to 250 ms, while zero, a
  // negative number, a word and an empty value keep the full minute.
  const QList<QPair<QString, std::chrono::milliseconds>> cases{
      {QStringLiteral("1500"), PARLINT_TEST_OVERRIDES ? std::chrono::milliseconds(1500) : minute},
      {QStringLiteral(" 250 "), PARLINT_TEST_OVERRIDES ? std::chrono::milliseconds(250) : minute},
      {QStringLiteral("0"), minute},
      {QStringLiteral("-5"), minute},
      {QStringLiteral("soon"), minute},
      {QString(), minute},
  };
  EXPECT_EQ(updater_stall_limit_for_run(QProcessEnvironment()), minute);
  for (const auto& [value, expected] : cases) {
    QProcessEnvironment env;
    env.insert(QStringLiteral("PARLINT_TEST_UPDATER_STALL_MS"), value);
    EXPECT_EQ(updater_stall_limit_for_run(env), expected) << value.toStdString();
  }
}
