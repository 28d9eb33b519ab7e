/*
 * Serves a fixed table of slash commands: a server's members can list them, and someone who may
 * send in a text channel can run one. Running one checks the typed line against the chosen table
 * row, builds plain text from its argument and passes that to post_message under the caller's id.
 * Each failed check leaves through fail, so posting is the last step and happens only when they
 * have all passed.
 */
#include <QRandomGenerator>
#include <QRegularExpression>

#include "core/app.h"
#include "core/db.h"
#include "messages/messages.h"
#include "model/perms.h"
#include "model/records.h"
#include "routes.h"

namespace {

// Built-in commands every server offers; they post as the caller.
struct Command {
  // Clients send this back as commandId, and execute compares it exactly, letter case included.
  const char* id;
  const char* name;
  const char* description;
  // Everything typed after the command name goes into this one option, spaces included.
  const char* option;
  bool optionRequired;
};

const Command kCommands[] = {
    {"6f1d2c0a-8f57-4c7e-9a51-0c2b7e3d9a01", "roll", "Rolls a die (default six sides)", "sides", false},
    {"6f1d2c0a-8f57-4c7e-9a51-0c2b7e3d9a02", "shrug", "Appends a shrug to your message", "text", false},
    {"6f1d2c0a-8f57-4c7e-9a51-0c2b7e3d9a03", "me", "Posts your text as an action", "text", true},
};

QJsonArray commands_json() {
  QJsonArray out;
  for (const auto& c : kCommands)
    out.append(QJsonObject{{"id", c.id},
                           {"name", c.name},
                           {"description", c.description},
                           {"botDisplayName", "Parlint"},
                           {"botAvatarUrl", QJsonValue()},
                           {"options", QJsonArray{QJsonObject{{"name", c.option}, {"required", c.optionRequired}}}}});
  return out;
}

Reply execute(Ctx& ctx) {
  App& app = ctx.app;
  const ChannelAccess a = text_channel(app, ctx.param("channelId"), ctx.userId);
  check_can_send(app, a);
  const Body b = ctx.body();
  const QString commandId = b.str("commandId", "messages.command_selection_required");
  const QString rawInput = b.optStr("rawInput").value_or(QString()).trimmed();
  const Command* cmd = nullptr;
  for (const auto& c : kCommands)
    if (commandId == QLatin1String(c.id)) cmd = &c;
  if (!cmd) fail(404, "messages.command_target_not_found", "The command was not found.");
  // Group 1 runs to the first whitespace and group 2 takes the rest, line breaks included: "/roll
  // 20" gives "roll" and "20". With no argument group 2 is empty.
  static const QRegularExpression shape(R"(^/(\S+)(?:\s+(.*))?$)", QRegularExpression::DotMatchesEverythingOption);
  const auto m = shape.match(rawInput);
  if (!m.hasMatch()) fail(400, "messages.command_format_invalid", "A command starts with / and its name.");
  // The id picks the command; the typed name only has to agree with it, so "/ROLL" passes for
  // roll.
  if (m.captured(1).compare(QLatin1String(cmd->name), Qt::CaseInsensitive) != 0)
    fail(400, "messages.command_name_mismatch", "The typed command does not match the chosen one.");
  const QString arg = m.captured(2).trimmed();
  if (cmd->optionRequired && arg.isEmpty())
    fail(400, "messages.command_validation_failed", QStringLiteral("The option '%1' is required.").arg(cmd->option),
         QJsonObject{{"option", cmd->option}});
  QString content;
  const QString name = QLatin1String(cmd->name);
  if (name == "roll") {
    // toInt is not called for an empty argument, so ok has to start out true in that case.
    bool ok = arg.isEmpty();
    const int sides = arg.isEmpty() ? 6 : arg.toInt(&ok);
    if (!ok || sides < 2 || sides > 1000)
      fail(400, "messages.command_validation_failed", "Sides must be a whole number from 2 to 1000.",
           QJsonObject{{"option", "sides"}});
    // bounded(sides) yields 0 to sides - 1; adding 1 turns that into 1 to 20 for a d20.
    content = QStringLiteral("rolled %1 on a d%2").arg(QRandomGenerator::global()->bounded(sides) + 1).arg(sides);
  } else if (name == "shrug") {
    content = (arg.isEmpty() ? QString() : arg + " ") + QStringLiteral("\u00AF\\_(\u30C4)_/\u00AF");
  } else {
    // Message text is drawn as it is (no markup), so the action reads as a sentence about the caller.
    const QString name = user_brief_json(app, ctx.userId).value("displayName").toString();
    content = name.isEmpty() ? arg : name + " " + arg;
  }
  // Measured on the finished text, because the shrug or the display name adds to what was typed.
  if (content.size() > 4000) fail(400, "messages.content_invalid", "The resulting message is too long.");
  post_message(app, a, ctx.userId, content);
  return Reply::json(QJsonObject{{"ok", true}});
}

}  // namespace

void register_command_routes(App& app) {
  app.router.add(Method::Get, "/servers/{serverId}/commands", [](Ctx& ctx) {
    require_member(ctx.app, ctx.param("serverId"), ctx.userId);
    return Reply::json(commands_json());
  });
  app.router.add(Method::Post, "/channels/{channelId}/interactions/commands", execute);
}
