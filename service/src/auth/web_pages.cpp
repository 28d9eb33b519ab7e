// Pages of the web origin that hand a browser sign-in over to the desktop application:
// the sign-in page makes a one-time handoff code and opens parlint://auth?code=...,
// and an invite link opens parlint://invite/<code> or continues in the browser.
#include <QJsonArray>
#include <QJsonDocument>

#include "core/app.h"
#include "core/crypto.h"
#include "routes.h"

namespace {

// The texts are plain UTF-8 without escaping. Each use picks what fits its place: esc() for HTML
// and js_string() inside the script.
struct PageTexts {
  const char* lang;
  const char* signInTitle;
  const char* signInBody;
  const char* username;
  const char* password;
  const char* submit;
  const char* opening;
  const char* failed;
  const char* openAgain;
  const char* inviteTitle;
  const char* inviteBody;
  const char* openApp;
  const char* signInAndJoin;
  const char* continueBrowser;
};

// Values are matched to the fields by position, so a new field needs its text at the same place in
// both tables. Two swapped entries would still compile.
const PageTexts kEnglish{"en",
                         "Sign in to Parlint",
                         "Sign in here and the desktop app opens signed in.",
                         "Username or email",
                         "Password",
                         "Sign in and open the app",
                         "Opening Parlint...",
                         "Signing in failed. Check your details and try again.",
                         "Open the app again",
                         "You were invited to a server",
                         "Open the invite in the desktop app, or sign in first to arrive signed in.",
                         "Open in the app",
                         "Sign in and join",
                         "Continue in the browser"};
const PageTexts kTurkish{"tr",
                         "Parlint'e giriş yap",
                         "Burada giriş yap, masaüstü uygulaması oturumun açık olarak açılsın.",
                         "Kullanıcı adı veya e-posta",
                         "Şifre",
                         "Giriş yap ve uygulamayı aç",
                         "Parlint açılıyor...",
                         "Giriş yapılamadı. Bilgilerini kontrol edip tekrar dene.",
                         "Uygulamayı tekrar aç",
                         "Bir sunucuya davet edildin",
                         "Daveti masaüstü uygulamasında aç ya da oturumun açık gelmesi için önce giriş yap.",
                         "Uygulamada aç",
                         "Giriş yap ve katıl",
                         "Tarayıcıda devam et"};

// Anything but "tr", an empty value included, gets English. The lang field of the result is
// therefore a known value even when the request's was not.
const PageTexts& texts_for(const QString& lang) { return lang == "tr" ? kTurkish : kEnglish; }

// Same rule as the client: letters, digits, '-' and '_', at most 64.
bool acceptable_code(const QString& code) {
  // An accepted code holds no character with a meaning in HTML or in a URL, and invite_page relies
  // on that when it inserts the code without escaping.
  if (code.isEmpty() || code.size() > 64) return false;
  // isLetterOrNumber() also accepts letters of other scripts, such as é, so the limit of 128
  // narrows it to ASCII.
  for (const QChar c : code)
    if (!((c.isLetterOrNumber() && c.unicode() < 128) || c == '-' || c == '_')) return false;
  return true;
}

// page() joins this text by concatenation and never passes it through arg(), so its percent signs
// need no care.
const char* const kStyle = R"(
body{margin:0;min-height:100vh;display:grid;place-items:center;background:#0f1117;color:#e7e9f0;
font:15px/1.5 system-ui,sans-serif}
main{width:min(380px,90vw);background:#171a23;border:1px solid #262a36;border-radius:14px;padding:28px}
h1{font-size:20px;margin:0 0 6px}p{color:#a3a8b8;margin:0 0 18px}
label{display:block;font-size:13px;color:#a3a8b8;margin:0 0 12px}
input{box-sizing:border-box;width:100%;margin-top:4px;padding:9px 11px;border-radius:8px;border:1px solid #2e3342;
background:#0f1117;color:inherit;font:inherit}
button,a.button{display:block;box-sizing:border-box;width:100%;text-align:center;margin-top:10px;padding:10px;
border:0;border-radius:8px;background:#5b6cff;color:#fff;font:inherit;font-weight:600;text-decoration:none;cursor:pointer}
a.button.ghost{background:#232735;color:#e7e9f0}
#status{min-height:1.5em;margin:12px 0 0}#status.error{color:#ff7b7b}
)";

// Escapes the title but inserts the body as it is, so callers must escape whatever they put in it.
// The nonce has to be the one written on the body's script element, or the browser will not run
// that script.
Reply page(const QString& title, const QString& body, const QByteArray& nonce) {
  Reply r;
  r.contentType = "text/html; charset=utf-8";
  r.body = body.toUtf8();
  r.body.prepend(("<!doctype html><html><head><meta charset=\"utf-8\"><meta name=\"viewport\" "
                  "content=\"width=device-width,initial-scale=1\"><title>" +
                  title.toHtmlEscaped() + "</title><style>" + kStyle + "</style></head><body>")
                     .toUtf8());
  r.body.append("</body></html>");
  // Never framed (no clickjacking of the sign-in), scripts only by nonce, requests only to this origin.
  r.header("Content-Security-Policy", "default-src 'none'; script-src 'nonce-" + nonce +
                                          "'; style-src 'unsafe-inline'; connect-src 'self'; img-src 'self'; "
                                          "form-action 'none'; base-uri 'none'; frame-ancestors 'none'");
  // Says the same as frame-ancestors in the policy, for browsers that know only this header.
  r.header("X-Frame-Options", "DENY");
  // Each response carries its own nonce, so a stored copy must not be shown again.
  r.header("Cache-Control", "no-store");
  r.header("Referrer-Policy", "no-referrer");
  return r;
}

QString esc(const char* text) { return QString::fromUtf8(text).toHtmlEscaped(); }

// A JavaScript string literal; '<' is escaped so no text can close the script element.
QString js_string(const QString& text) {
  // The text is wrapped in an array so that Qt does the quoting, and then the brackets are cut
  // off: a"b becomes ["a\"b"] and then "a\"b". The replacement turns '<' into an escape that
  // JavaScript reads back as the same character.
  const QByteArray json = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
  return QString::fromUtf8(json.mid(1, json.size() - 2)).replace('<', "\\u003c");
}

// The server only renders the form; the script does the sign-in. It logs in through /api, uses the
// access token to get a handoff code, logs that browser session out again and opens the app with
// the code. The code outlives the logout, which ends refresh tokens only, and a failed logout is
// ignored. If login or handoff fails, the error is shown and the button is enabled again.
Reply sign_in_page(Ctx& ctx) {
  const PageTexts& tx = texts_for(ctx.queryValue("lang"));
  const QString invite = ctx.queryValue("invite").trimmed();
  // A bad invite is dropped and the page still works for a plain sign-in, whereas invite_page
  // answers the same value with not found.
  const QString carried = acceptable_code(invite) ? invite : QString();
  const QByteArray nonce = crypto::random_token(16).toLatin1();
  // The first arg() call fills markers 1 to 8 in one pass, and the second then fills 9 and 10, the
  // lowest ones left. The second call also scans the text already inserted, so that text must not
  // contain a percent sign followed by a digit.
  const QString html =
      QStringLiteral(
          "<main><h1>%1</h1><p>%2</p><form id=\"f\"><label>%3<input name=\"login\" autocomplete=\"username\" "
          "required></label><label>%4<input name=\"password\" type=\"password\" autocomplete=\"current-password\" "
          "required></label><button type=\"submit\">%5</button></form><p id=\"status\" role=\"status\"></p>"
          "<a class=\"button ghost\" id=\"again\" hidden>%6</a></main>"
          "<script nonce=\"%7\">(()=>{const invite=%8;const f=document.getElementById('f');"
          "const st=document.getElementById('status');const again=document.getElementById('again');"
          "const post=async(p,b,t)=>{const r=await fetch('/api'+p,{method:'POST',headers:Object.assign("
          "{'Content-Type':'application/json'},t?{Authorization:'Bearer '+t}:{}),body:JSON.stringify(b)});"
          "if(!r.ok)throw new Error(String(r.status));return r.json();};"
          "f.addEventListener('submit',async(e)=>{e.preventDefault();st.className='';st.textContent=%9;"
          "f.querySelector('button').disabled=true;try{const s=await post('/auth/login',{identifier:f.login.value,"
          "password:f.password.value});const h=await post('/auth/handoff',{},s.accessToken);"
          "await post('/auth/logout',{token:s.refreshToken},s.accessToken).catch(()=>null);"
          "let u='parlint://auth?code='+encodeURIComponent(h.code);if(invite)u+='&invite='+encodeURIComponent(invite);"
          "again.href=u;again.hidden=false;f.hidden=true;window.location.href=u;}catch(err){st.className='error';"
          "st.textContent=%10;f.querySelector('button').disabled=false;}});})();</script>")
          .arg(esc(tx.signInTitle), esc(tx.signInBody), esc(tx.username), esc(tx.password), esc(tx.submit),
               esc(tx.openAgain), QString::fromLatin1(nonce),
               carried.isEmpty() ? QStringLiteral("null") : js_string(carried))
          .arg(js_string(QString::fromUtf8(tx.opening)), js_string(QString::fromUtf8(tx.failed)));
  return page(QString::fromUtf8(tx.signInTitle), html, nonce);
}

// The language comes from the path here and from the query on the sign-in page; both go through
// texts_for.
Reply invite_page(Ctx& ctx) {
  const PageTexts& tx = texts_for(ctx.param("lang"));
  const QString code = ctx.param("code");
  // not_found has to leave the function here, since everything below treats the code as checked.
  if (!acceptable_code(code)) not_found("invites.not_found", "The invite");
  // This page has no script, but page() needs a nonce for its policy; with no element carrying it,
  // no script can run.
  const QByteArray nonce = crypto::random_token(16).toLatin1();
  // Marker 3 appears three times and one argument fills them all: the visible code, the app link
  // and the sign-in link. Marker 5 takes the language of the chosen texts, not the one in the
  // request, so the sign-in page opens in the language shown here.
  QString html =
      QStringLiteral(
          "<main><h1>%1</h1><p>%2</p><p><strong>%3</strong></p>"
          "<a class=\"button\" href=\"parlint://invite/%3\">%4</a>"
          "<a class=\"button ghost\" href=\"/signin?lang=%5&amp;invite=%3\">%6</a>")
          .arg(esc(tx.inviteTitle), esc(tx.inviteBody), code, esc(tx.openApp), tx.lang, esc(tx.signInAndJoin));
  // When this origin also serves the web client, the invite can be opened right here.
  if (!ctx.app.settings.webRoot.isEmpty())
    html += QStringLiteral("<a class=\"button ghost\" href=\"/?invite=%1\">%2</a>").arg(code, esc(tx.continueBrowser));
  // Closed only now, so that the optional browser link lands inside the same box as the other two.
  html += "</main>";
  return page(QString::fromUtf8(tx.inviteTitle), html, nonce);
}

}  // namespace

void register_web_page_routes(App& app) {
  // Both pages are open to visitors without a session, since signing in is what they are for.
  app.webRouter.add(Method::Get, "/signin", sign_in_page, false);
  // The names in braces are the ones invite_page reads with ctx.param, so the two must be changed
  // together.
  app.webRouter.add(Method::Get, "/{lang}/invite/{code}", invite_page, false);
}
