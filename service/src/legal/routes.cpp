/*
 * Holds the text of the legal documents in code and serves it as one JSON catalogue.
 * legal_documents builds the array anew on each call, and the route wraps it in an object under
 * "documents". The handler ignores its context, so the answer is the same for every caller.
 */
#include "routes.h"
#include "core/app.h"
#include "legal/legal.h"

QJsonArray legal_documents() {
  auto section = [](const char* title, QStringList paragraphs, QStringList bullets = {}) {
    QJsonObject s{{"title", title}, {"paragraphs", QJsonArray::fromStringList(paragraphs)}};
    // Without bullets the key is absent rather than an empty array, so readers must treat it as
    // optional.
    if (!bullets.isEmpty()) s.insert("bullets", QJsonArray::fromStringList(bullets));
    return s;
  };
  // version and updatedAt are separate literals naming the same day, so an edit has to change
  // both. Adjacent string literals inside a section join into one paragraph; a comma between them
  // would start a second one.
  return QJsonArray{
      QJsonObject{
          {"slug", "terms-of-service"},
          {"version", "2026-01-15"},
          {"title", "Terms of Service"},
          {"summary", "The rules for using Parlint communities, messages and voice rooms."},
          {"eyebrow", "Required"},
          {"updatedAt", "15 January 2026"},
          {"requiredForRegistration", true},
          {"sections",
           QJsonArray{section("Your account", {"Keep your password to yourself. You are responsible for what "
                                               "happens under your account."}),
                      section("Community conduct", {"Treat other people with respect."},
                              {"No harassment or threats.", "No spam or malware.", "Respect each server's own rules."}),
                      section("Content", {"You keep the rights to what you post; you let the service store "
                                          "and deliver it to the people you share it with."})}}},
      QJsonObject{{"slug", "privacy-notice"},
                  {"version", "2026-01-15"},
                  {"title", "Privacy Notice"},
                  {"summary", "What the service stores about you and why."},
                  {"eyebrow", "Information"},
                  {"updatedAt", "15 January 2026"},
                  {"requiredForRegistration", false},
                  {"sections", QJsonArray{section("What we keep", {"Your profile, your messages and the servers you "
                                                                   "join, for as long as your account exists."})}}},
  };
}

void register_legal_routes(App& app) {
  app.router.add(
      Method::Get, "/legal/catalog",
      [](Ctx&) {
        return Reply::json(QJsonObject{{"documents", legal_documents()}});
      },
      false);
}
