/*
 * Answers everything under /teacher/: signing in, setting a first password, and a teacher's
 * classes with their forms, rankings, printable sheet and CSV. Handle gathers what is known of a
 * request into an Asked (language, session, form fields) and checks where a form came from; Route
 * then sorts by path and demands a session and its form token; ClassAction looks the class up
 * under the teacher's own id before acting on it. A form that succeeds answers with a redirect,
 * and one that fails is drawn again or refused with a reason. Nothing is kept between requests
 * here: accounts_ and classes_ hold the state.
 */
#include "server/teacher_pages.h"

#include <algorithm>
#include <map>

#include "server/classroom.h"
#include "server/form_body.h"
#include "server/html.h"
#include "server/iso_time.h"
#include "server/qr_svg.h"
#include "server/ranking_csv.h"

namespace vkc {
namespace {

// Ends in a slash, so the part cut off behind it has none in front: /teacher/c/AB12/edit leaves
// c/AB12/edit.
constexpr std::string_view kRoot = "/teacher/";
// Rows of each level on the class's page; the CSV has them all.
constexpr int kShownRows = 100;

// The teachers' pages are wider than the pupils' (a form beside its reasons) and made for a
// 1366 x 768 laptop and a tablet alike: one column below 60em, two above.
constexpr const char* kTeacherStyle =
    "<style>body{max-width:72em}"
    "header{display:flex;flex-wrap:wrap;gap:.5em 1.5em;align-items:center;justify-content:space-between;"
    "border-bottom:2px solid #e5b800;padding-bottom:.4em;margin-bottom:1em}"
    "header a{font-weight:bold;text-decoration:none;color:#2a4d9b}"
    "form.inline{display:inline}"
    "label{display:block;font-weight:bold;margin:.8em 0 .2em}"
    "input[type=text],input[type=password],select,textarea{font-size:1rem;padding:.45em;width:100%;"
    "box-sizing:border-box;border:1px solid #999;border-radius:4px;background:#fff}"
    "textarea{font-family:monospace;min-height:16em}"
    "button,.button{font-size:1rem;padding:.5em 1.2em;border-radius:4px;border:1px solid #2a4d9b;"
    "background:#2a4d9b;color:#fff;cursor:pointer;text-decoration:none;display:inline-block;margin:.3em .3em .3em 0}"
    ".quiet{background:#fff;color:#2a4d9b}.danger{background:#a01010;border-color:#a01010}"
    "button.small{font-size:.85rem;padding:.2em .6em;background:#fff;color:#a01010;border-color:#a01010}"
    ".hint{color:#555;font-size:.9rem;margin:.2em 0}"
    ".problems{border-left:4px solid #a01010;background:#fff3f3;padding:.5em 1em;margin:1em 0}"
    ".problems li{margin:.3em 0;overflow-wrap:anywhere}"
    ".code{font:bold 2.2em monospace;letter-spacing:.15em}"
    ".url{font-family:monospace;overflow-wrap:anywhere}"
    ".cards{display:grid;grid-template-columns:repeat(auto-fill,minmax(20em,1fr));gap:1em;padding:0;list-style:none}"
    ".cards li{background:#fff;border:1px solid #ddd;border-radius:6px;padding:.8em 1em}"
    ".cards a{font-size:1.15em;font-weight:bold}"
    // A heading over its column's values: the numbers' ones to the right, as the numbers are.
    "th{text-align:left}th.n{text-align:right}"
    ".columns{display:grid;gap:0 2em}"
    "@media (min-width:60em){.columns{grid-template-columns:minmax(0,3fr) minmax(0,2fr)}}"
    "</style>";

// A text in the reader's language: Japanese for a Japanese browser, English otherwise.
const char* L(bool ja, const char* japanese, const char* english) { return ja ? japanese : english; }

// The level as the reader's language names it.
const char* LevelName(bool ja, Level level) {
  // LevelTitle has Japanese titles only, so the English names are given here.
  if (ja) return LevelTitle(level);
  return level == Level::kKids ? "Kids" : "Adults";
}

// The HTML answers of these pages all pass through here, which is what puts the Referrer-Policy on
// each of them. The content type stays at Response's default.
Response Page(int status, std::string body) {
  Response r;
  r.status = status;
  r.body = std::move(body);
  // The one-time address is in the path: it never leaves for another site in a Referer. Not
  // "no-referrer": under it a browser sends "Origin: null" with our own forms, which the
  // origin check must then refuse.
  r.headers.emplace_back("Referrer-Policy", "same-origin");
  return r;
}

// A 303 makes the browser fetch the new address with GET, so reloading the page after a form does
// not send the form again. `where` goes into the header as it is: callers must pass a path without
// line ends.
Response SeeOther(const std::string& where) {
  Response r;
  r.status = 303;
  r.content_type = "text/plain; charset=utf-8";
  r.headers.emplace_back("Location", where);
  r.headers.emplace_back("Referrer-Policy", "same-origin");
  r.body = where + "\n";
  return r;
}

// Takes the language alone rather than an Asked, so the page has no header with the teacher's
// name. `allow` must list the methods the address does take, as HTTP requires of a 405.
Response NotAllowed(bool ja, const char* allow) {
  HtmlWriter page(L(ja, "この方法では使えません", "Method not allowed"), kTeacherStyle, ja ? "ja" : "en");
  page.Raw("<h1 class=\"no\">").Text(L(ja, "この方法では使えません", "Method not allowed")).Raw("</h1>");
  Response r = Page(405, page.Finish());
  r.headers.emplace_back("Allow", allow);
  return r;
}

// "2026-12-25 18:00" in this machine's time, from the ISO 8601 a class keeps: what the teacher
// wrote, in the form they would write it again.
std::string LocalShown(const std::string& iso) {
  // An empty text means the period has no such end and stays empty.
  if (iso.empty()) return "";
  const auto at = ParseIsoTime(iso);
  // A text that cannot be parsed is shown as it was kept rather than lost.
  if (!at) return iso;
  // The day is everything before the T: the end of 9999 falls in +10000.
  const std::string local = LocalIso(*at);
  // Cutting at the T instead of a fixed index also serves a longer year: +10000-01-01T08:59:59
  // gives +10000-01-01 08:59.
  const auto t = local.find('T');
  return local.substr(0, t) + " " + local.substr(t + 1, 5);
}

// Takes blanks and line ends off both ends and leaves those inside. A text of nothing else gives
// an empty string, so callers can test for a missing value with empty().
std::string Trimmed(const std::string& text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// The cast to unsigned lets the bytes of UTF-8 text through; as signed values they would be below
// 0x20. Tabs and line ends count as controls.
bool HasControls(const std::string& text) {
  return std::any_of(text.begin(), text.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; });
}

// "host[:port]" of an Origin, lower case, without the port its scheme implies.
std::string Authority(std::string_view scheme_and_authority, std::string_view scheme) {
  // Brings two spellings of one host to the same text before they are compared: with https,
  // Host:443 becomes host. The colon is part of the tail compared, so host:8443 keeps its port.
  std::string out(scheme_and_authority);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  const std::string implied = scheme == "https" ? ":443" : ":80";
  // The size must be strictly greater, so a text that is nothing but a port is left alone.
  if (out.size() > implied.size() && out.compare(out.size() - implied.size(), implied.size(), implied) == 0) {
    out.resize(out.size() - implied.size());
  }
  return out;
}

}  // namespace

// One request and what Handle found out about it, passed down through the page methods. It holds
// the request by reference and must not outlive it.
struct TeacherPages::Asked {
  explicit Asked(const Request& asked) : request(asked) {}
  const Request& request;
  bool ja = false;
  std::string token;  // the session cookie as sent
  // Empty when no session goes with the cookie. Past the sign-in check in Route it is set, and the
  // class pages dereference it without asking again.
  std::optional<SignedIn> who;
  // Filled for a POST only; on a GET each Field is empty.
  std::map<std::string, std::string> form;

  // A missing field and an empty one look the same to the caller, which then refuses both alike.
  std::string Field(const std::string& name) const {
    const auto it = form.find(name);
    return it == form.end() ? std::string() : it->second;
  }
  // Looks the name up exactly as given, so callers write header names in lower case.
  std::string Header(const std::string& name) const {
    const auto it = request.headers.find(name);
    return it == request.headers.end() ? std::string() : it->second;
  }
  bool Read() const { return request.method == "GET" || request.method == "HEAD"; }
  bool Post() const { return request.method == "POST"; }

  // The frame of every page: the title, the teacher and the way out.
  HtmlWriter Frame(const std::string& title) const {
    // Returns the page still open: the caller adds its content and calls Finish.
    HtmlWriter page(title + " — VOLKARIN", kTeacherStyle, ja ? "ja" : "en");
    page.Raw("<header><a href=\"/teacher/\">")
        .Text(L(ja, "VOLKARIN 先生のページ", "VOLKARIN for teachers"))
        .Raw("</a>");
    // Without a session there is no name and no way out to show, as on the sign-in page.
    if (who) {
      page.Raw("<span>").Text(who->name).Raw(" <form class=\"inline\" method=\"post\" action=\"/teacher/sign-out\">");
      TokenField(page);
      page.Raw("<button class=\"quiet\">").Text(L(ja, "サインアウト", "Sign out")).Raw("</button></form></span>");
    }
    page.Raw("</header>");
    return page;
  }
  void TokenField(HtmlWriter& page) const {
    // Has to be in each form that a signed-in teacher sends: Route refuses a POST whose form_token
    // does not match the session's. The sign-in and setup forms do without, since Route answers
    // them before that check.
    page.Raw("<input type=\"hidden\" name=\"form_token\" value=\"").Text(who ? who->form_token : "").Raw("\">");
  }
  Response Refusal(int status, const std::string& heading, const std::string& detail) const {
    HtmlWriter page = Frame(heading);
    page.Raw("<h1 class=\"no\">").Text(heading).Raw("</h1><p>").Text(detail).Raw("</p>");
    page.Raw("<p><a href=\"/teacher/\">").Text(L(ja, "先生のページへ", "Back to your classes")).Raw("</a></p>");
    return Page(status, page.Finish());
  }
  // Another teacher's class and a class that never was answer with these very bytes.
  Response NoClass() const {
    return Refusal(404, L(ja, "クラスが見つかりません", "No such class"),
                   L(ja, "このアドレスのクラスはありません。", "There is no class at this address."));
  }
};

// X-Forwarded-Proto is a header that a client can write too, so it counts only when the peer is
// one of trusted_proxies_.
bool TeacherPages::CameOverHttps(const Request& request) const {
  if (!PeerIsTrusted(request.peer, trusted_proxies_)) return false;
  const auto proto = request.headers.find("x-forwarded-proto");
  return proto != request.headers.end() && (proto->second == "https" || proto->second == "HTTPS");
}

std::string TeacherPages::SessionCookie(const Request& request, const std::string& token) const {
  // The browser sends the cookie for addresses below /teacher/ only, keeps it from scripts, and
  // leaves it out of requests that start at another site.
  std::string cookie = std::string(kSessionCookie) + "=" + token + "; Path=/teacher/; HttpOnly; SameSite=Strict";
  // An empty token is how SignOut clears the cookie: Max-Age=0 makes the browser drop the one with
  // the same name and path.
  if (token.empty()) cookie += "; Max-Age=0";
  // Added only when the request came over HTTPS: over plain HTTP the browser would not send a
  // Secure cookie back, and signing in would not last.
  if (CameOverHttps(request)) cookie += "; Secure";
  return cookie;
}

std::string TeacherPages::PupilsBase(const Request& request) const {
  // Empty when no base can be told from the request. The links are then paths on the same server,
  // and the printed sheet leaves out its QR code.
  return BaseOfRequest(request, trusted_proxies_).value_or("");
}

// Decides from the method, path and cookie alone how large a body may be, and gives the larger
// limit just to the two forms that carry a word list.
std::size_t TeacherPages::BodyLimit(const Request& request) {
  if (request.method != "POST" || request.path.compare(0, kRoot.size(), kRoot) != 0) return kMaxBody;
  const std::string rest = request.path.substr(kRoot.size());
  // The prefix c/ and the ending /edit make 7 characters, so more than 7 means there is at least
  // one character of code between them: c/A/edit has 8.
  const bool class_form = rest == "classes/new" || (rest.rfind("c/", 0) == 0 && rest.size() > 7 &&
                                                    rest.compare(rest.size() - 5, 5, "/edit") == 0);
  if (!class_form) return kMaxBody;
  const auto cookie = request.headers.find("cookie");
  if (cookie == request.headers.end()) return kMaxBody;
  // Only a teacher signed in may send a word list's worth: nobody else costs us that memory.
  return accounts_.Session(CookieValue(cookie->second, kSessionCookie)) ? kMaxClassFormBody : kMaxBody;
}

// Gives nullopt for a path that is not the teachers', leaving the request to the caller. The
// checks on a POST stand here, before Route, so that they also cover signing in and setting a
// password, where there is no form token yet.
std::optional<Response> TeacherPages::Handle(const Request& request) {
  // The session cookie has the path /teacher/, which does not match /teacher: without the redirect
  // a signed-in teacher would look signed out here.
  if (request.path == "/teacher") return SeeOther("/teacher/");
  if (request.path.compare(0, kRoot.size(), kRoot) != 0) return std::nullopt;
  Asked asked(request);
  asked.ja = PrefersJapanese(asked.Header("accept-language"));
  // Kept as sent because SignOut needs the token itself to end the session.
  asked.token = CookieValue(asked.Header("cookie"), kSessionCookie);
  asked.who = accounts_.Session(asked.token);
  if (asked.Post()) {
    // Asked before the body is parsed, since a body over the limit cannot be relied on to be a
    // whole form.
    if (request.body_too_large) {
      return asked.Refusal(413, L(asked.ja, "送られたデータが大きすぎます", "Too much was sent"),
                           L(asked.ja, "ことばのリストを短くしてください。", "Make the word list shorter."));
    }
    auto form = ParseFormBody(request.body);
    if (!form) {
      return asked.Refusal(
          400, L(asked.ja, "フォームが読めません", "The form could not be read"),
          L(asked.ja, "ページを開き直して、もう一度送ってください。", "Open the page again and send it once more."));
    }
    asked.form = std::move(*form);
    // A form from another site never gets this far: the browser says where it was sent from.
    const std::string site = asked.Header("sec-fetch-site");
    const std::string origin = asked.Header("origin");
    // Either header may be absent, and an absent one decides nothing; one that is there must
    // agree. For Sec-Fetch-Site only the value same-origin will do, so same-site is refused too.
    bool same_origin = site.empty() || site == "same-origin";
    if (!origin.empty()) {
      const auto scheme_end = origin.find("://");
      const std::string host = asked.Header("host");
      same_origin = same_origin && scheme_end != std::string::npos && !host.empty() &&
                    Authority(origin.substr(scheme_end + 3), origin.substr(0, scheme_end)) ==
                        Authority(host, origin.substr(0, scheme_end));
    }
    if (!same_origin) {
      return asked.Refusal(403, L(asked.ja, "このフォームは受け付けられません", "This form was refused"),
                           L(asked.ja, "ほかのサイトから送られたフォームです。", "It was sent from another site."));
    }
  }
  return Route(asked);
}

// The order of the tests is the access rule: setup and sign-in are open to anyone, then a session
// is required, then a form token for each POST. A new page that needs a teacher belongs below both
// checks.
Response TeacherPages::Route(Asked& asked) {
  const Request& request = asked.request;
  const std::string rest = request.path.substr(kRoot.size());
  const bool ja = asked.ja;
  // Before the session check, because a teacher who has no password yet cannot have signed in. The
  // 6 is the length of setup/.
  if (rest.rfind("setup/", 0) == 0) return Setup(asked, rest.substr(6));
  if (rest == "sign-in") {
    // The sign-in form itself is shown at /teacher/, so reading this address leads there.
    if (!asked.Post()) return SeeOther("/teacher/");
    return SignInPost(asked);
  }
  if (!asked.who) {
    if (rest.empty() && asked.Read()) return SignInPage(asked, 200, "", "");
    // A page asked for without a session leads to the sign-in form. A POST is refused with words
    // instead, so the teacher learns that what they sent was not taken.
    if (asked.Read()) return SeeOther("/teacher/");
    return asked.Refusal(
        403, L(ja, "サインインしてください", "Please sign in"),
        L(ja, "サインインが切れています。もう一度サインインしてください。", "Your session has ended. Sign in again."));
  }
  // Past this point each POST carries the token of the session it came with, so the handlers below
  // do not check it again.
  if (asked.Post() && !Accounts::SameToken(asked.Field("form_token"), asked.who->form_token)) {
    return asked.Refusal(
        403, L(ja, "このフォームは受け付けられません", "This form was refused"),
        L(ja, "ページを開き直して、もう一度送ってください。", "Open the page again and send it once more."));
  }
  if (rest.empty()) return asked.Read() ? ClassList(asked) : NotAllowed(ja, "GET, HEAD");
  if (rest == "sign-out") return asked.Post() ? SignOut(asked) : NotAllowed(ja, "POST");
  if (rest == "classes/new") {
    if (asked.Post()) return ClassFormPost(asked, "");
    if (!asked.Read()) return NotAllowed(ja, "GET, HEAD, POST");
    // A new class starts with empty texts, which stand for open from now, no end and the game's
    // own words.
    ClassSettings fresh;
    fresh.level = Level::kKids;
    return ClassForm(asked, "", fresh, {}, {}, 200);
  }
  if (rest.rfind("c/", 0) == 0) {
    // Searching from index 2 skips the slash of c/. For c/AB12/edit the slash found is at 6, which
    // gives the code AB12 and the action edit; for c/AB12/ the action is empty and means the
    // class's own page.
    const auto slash = rest.find('/', 2);
    // Only a code of letters and digits is sent back in a Location: a decoded path may hold
    // anything, line ends included.
    const bool plain =
        std::all_of(rest.begin() + 2, rest.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)); });
    // The size test keeps a bare c/ out: it has no code, yet counts as plain because there is no
    // character to fail the test.
    if (slash == std::string::npos && plain && rest.size() > 2) return SeeOther("/teacher/" + rest + "/");
    if (slash == std::string::npos) return asked.NoClass();
    return ClassAction(asked, rest.substr(2, slash - 2), rest.substr(slash + 1));
  }
  return asked.Refusal(404, L(ja, "ページが見つかりません", "Page not found"),
                       L(ja, "このアドレスには何もありません。", "There is nothing at this address."));
}

// Runs one action on one class. The lookup takes the teacher's id together with the code, and the
// later calls pass both again, since the class may be deleted between two calls; a call that then
// finds nothing ends in NoClass.
Response TeacherPages::ClassAction(Asked& asked, const std::string& code, const std::string& action) {
  const bool ja = asked.ja;
  const TeacherId me = asked.who->teacher;
  const auto info = classes_.Find(me, code);
  if (!info) return asked.NoClass();
  const std::string here = "/teacher/c/" + code + "/";
  if (action.empty()) return asked.Read() ? ClassPage(asked, *info) : NotAllowed(ja, "GET, HEAD");
  if (action == "sheet") return asked.Read() ? Sheet(asked, *info) : NotAllowed(ja, "GET, HEAD");
  if (action == "ranking.csv") return asked.Read() ? Csv(asked, *info) : NotAllowed(ja, "GET, HEAD");
  if (action == "edit") {
    if (asked.Post()) return ClassFormPost(asked, code);
    if (!asked.Read()) return NotAllowed(ja, "GET, HEAD, POST");
    // A copy, because the kept ISO times are turned into the form a teacher would type, and
    // ClassFormPost reads them back when the form is sent.
    ClassSettings shown = info->settings;
    shown.opens = LocalShown(shown.opens);
    shown.closes = LocalShown(shown.closes);
    return ClassForm(asked, code, shown, {}, {}, 200);
  }
  if (action == "delete") {
    // Reading the address shows the question; only the POST from that page deletes.
    if (asked.Read()) return DeletePage(asked, *info);
    if (!asked.Post()) return NotAllowed(ja, "GET, HEAD, POST");
    if (!classes_.Delete(me, code)) return asked.NoClass();
    return SeeOther("/teacher/");
  }
  if (action == "new-round") {
    if (!asked.Post()) return NotAllowed(ja, "POST");
    // Seconds since 1970, the unit in which a finished round's time is kept.
    const auto now = std::chrono::duration_cast<std::chrono::seconds>(clock_.Now().time_since_epoch()).count();
    if (!classes_.NewRound(me, code, info->settings.title, now)) return asked.NoClass();
    return SeeOther(here);
  }
  if (action == "remove-entry") {
    if (!asked.Post()) return NotAllowed(ja, "POST");
    // Read before anything is removed: a letter that names no level must not fall back to one of
    // them here.
    const auto level = LevelOfLetter(asked.Field("level"));
    if (!level) return asked.Refusal(400, L(ja, "部が正しくありません", "No such level"), "");
    if (!classes_.RemoveEntry(me, code, *level, asked.Field("name"))) return asked.NoClass();
    return SeeOther(here);
  }
  return asked.Refusal(404, L(ja, "ページが見つかりません", "Page not found"),
                       L(ja, "このアドレスには何もありません。", "There is nothing at this address."));
}

// Used for the first visit with empty texts, and again after a refusal with the message and the
// login typed. The password is never filled in again.
Response TeacherPages::SignInPage(const Asked& asked, int status, const std::string& message,
                                  const std::string& login) {
  const bool ja = asked.ja;
  HtmlWriter page = asked.Frame(L(ja, "サインイン", "Sign in"));
  page.Raw("<h1>").Text(L(ja, "サインイン", "Sign in")).Raw("</h1>");
  if (!message.empty()) page.Raw("<p class=\"problems\">").Text(message).Raw("</p>");
  page.Raw("<form method=\"post\" action=\"/teacher/sign-in\" style=\"max-width:24em\">");
  page.Raw("<label for=\"login\">").Text(L(ja, "ログイン名", "Login")).Raw("</label>");
  page.Raw(
          "<input type=\"text\" id=\"login\" name=\"login\" autocomplete=\"username\" autocapitalize=\"none\" "
          "spellcheck=\"false\" required value=\"")
      .Text(login)
      .Raw("\">");
  page.Raw("<label for=\"password\">").Text(L(ja, "パスワード", "Password")).Raw("</label>");
  page.Raw("<input type=\"password\" id=\"password\" name=\"password\" autocomplete=\"current-password\" required>");
  page.Raw("<p><button>").Text(L(ja, "サインイン", "Sign in")).Raw("</button></p></form>");
  page.Raw("<p class=\"hint\">")
      .Text(L(ja, "パスワードを忘れたときは、学校の管理者に新しい設定用アドレスをたのんでください。",
              "Forgot your password? Ask the school's administrator for a new setup address."))
      .Raw("</p>");
  return Page(status, page.Finish());
}

Response TeacherPages::SignInPost(Asked& asked) {
  const bool ja = asked.ja;
  const std::string login = asked.Field("login");
  // The client's address goes along with the attempt; it is taken through trusted_proxies_, so
  // that behind a proxy it need not be the proxy's own.
  const auto answer = accounts_.SignIn(login, asked.Field("password"), ClientAddress(asked.request, trusted_proxies_));
  if (answer.result == Accounts::SignInResult::kSignedIn) {
    // The redirect carries the new session's cookie, so the page it leads to already knows the
    // teacher.
    Response r = SeeOther("/teacher/");
    r.headers.emplace_back("Set-Cookie", SessionCookie(asked.request, answer.session_token));
    return r;
  }
  // Both refusals read the same whether the login exists or not.
  if (answer.result == Accounts::SignInResult::kLimited) {
    Response r = SignInPage(asked, 429,
                            L(ja, "サインインの試みが多すぎます。しばらく待ってから、もう一度お試しください。",
                              "Too many attempts to sign in. Wait a while, then try again."),
                            login);
    // Retry-After tells the client how many seconds to wait.
    r.headers.emplace_back("Retry-After", std::to_string(answer.retry_after));
    return r;
  }
  return SignInPage(asked, 403,
                    L(ja, "ログイン名かパスワードがちがいます。", "The login or the password is not right."), login);
}

Response TeacherPages::SignOut(Asked& asked) {
  // The session is ended on the server as well as in the browser: clearing the cookie alone would
  // leave the token valid for whoever still had it.
  accounts_.SignOut(asked.token);
  Response r = SeeOther("/teacher/");
  r.headers.emplace_back("Set-Cookie", SessionCookie(asked.request, ""));
  return r;
}

// Serves both the form and its answer under the one-time address. The token is looked up on each
// request, so showing the form must not use it up; setting the password does.
Response TeacherPages::Setup(Asked& asked, const std::string& token) {
  const bool ja = asked.ja;
  const auto teacher = accounts_.SetupOf(token);
  if (!teacher) {
    return asked.Refusal(
        404, L(ja, "このアドレスは使えません", "This address does not work"),
        L(ja, "設定用のアドレスは一度だけ、7日の間だけ使えます。学校の管理者に新しいアドレスをたのんでください。",
          "A setup address works once, for 7 days. Ask the school's administrator for a new one."));
  }
  std::string problem;
  if (asked.Post()) {
    const std::string password = asked.Field("password");
    // The password itself is judged first, and the repeat is compared only when it is fit, so a
    // single reason is shown at a time.
    switch (CheckPassword(password, teacher->login)) {
      case PasswordProblem::kTooShort:
        problem = L(ja, "パスワードは8文字以上にしてください。", "A password needs at least 8 characters.");
        break;
      case PasswordProblem::kTooLong:
        problem = L(ja, "パスワードが長すぎます。", "That password is too long.");
        break;
      case PasswordProblem::kCommon:
        problem = L(ja, "よく使われるパスワードなので使えません。", "That password is too common to be safe.");
        break;
      case PasswordProblem::kLikeLogin:
        problem = L(ja, "ログイン名をふくむパスワードは使えません。", "A password may not contain the login.");
        break;
      case PasswordProblem::kNone:
        if (password != asked.Field("again")) {
          problem = L(ja, "2つのパスワードが同じではありません。", "The two passwords are not the same.");
        }
        break;
    }
    if (problem.empty()) {
      // Returns a session at once, so the teacher need not sign in with the password just chosen.
      const auto session = accounts_.SetPassword(token, password);
      if (!session) return Setup(asked, token);  // taken meanwhile: the address no longer works
      Response r = SeeOther("/teacher/");
      r.headers.emplace_back("Set-Cookie", SessionCookie(asked.request, *session));
      return r;
    }
  } else if (!asked.Read()) {
    return NotAllowed(ja, "GET, HEAD, POST");
  }
  asked.who.reset();  // this page is for setting a password, not for a session already open
  HtmlWriter page = asked.Frame(L(ja, "パスワードの設定", "Set your password"));
  page.Raw("<h1>").Text(L(ja, "パスワードの設定", "Set your password")).Raw("</h1><p>");
  page.Text(teacher->name + " (" + teacher->login + ")").Raw("</p>");
  if (!problem.empty()) page.Raw("<p class=\"problems\">").Text(problem).Raw("</p>");
  // Without an action the form posts back to its own address, which holds the token.
  page.Raw("<form method=\"post\" style=\"max-width:24em\">");
  // There for password managers, which store the new password under this login. The server does
  // not read the field; it takes the login from the token.
  page.Raw("<input type=\"text\" name=\"login\" autocomplete=\"username\" hidden value=\"")
      .Text(teacher->login)
      .Raw("\">");
  page.Raw("<label for=\"password\">").Text(L(ja, "新しいパスワード", "New password")).Raw("</label>");
  // The minlength is a help in the browser; the decision is CheckPassword's when the form arrives.
  page.Raw(
      "<input type=\"password\" id=\"password\" name=\"password\" autocomplete=\"new-password\" minlength=\"8\" "
      "required>");
  page.Raw("<p class=\"hint\">")
      .Text(L(ja, "8文字以上。よく使われるものやログイン名は使えません。",
              "At least 8 characters; not a common one, not your login."))
      .Raw("</p>");
  page.Raw("<label for=\"again\">").Text(L(ja, "もう一度", "Once more")).Raw("</label>");
  page.Raw("<input type=\"password\" id=\"again\" name=\"again\" autocomplete=\"new-password\" required>");
  page.Raw("<p><button>").Text(L(ja, "設定してサインイン", "Set it and sign in")).Raw("</button></p></form>");
  // A page drawn again because of a problem answers 400, the first showing 200.
  return Page(problem.empty() ? 200 : 400, page.Finish());
}

Response TeacherPages::ClassList(const Asked& asked) {
  const bool ja = asked.ja;
  HtmlWriter page = asked.Frame(L(ja, "わたしのクラス", "My classes"));
  page.Raw("<h1>").Text(L(ja, "わたしのクラス", "My classes")).Raw("</h1>");
  page.Raw("<p><a class=\"button\" href=\"/teacher/classes/new\">")
      .Text(L(ja, "クラスをつくる", "Make a class"))
      .Raw("</a></p>");
  // Asks by the teacher's id, so the list holds no one else's classes.
  const auto classes = classes_.ClassesOf(asked.who->teacher);
  if (classes.empty()) {
    page.Raw("<p>").Text(L(ja, "まだクラスはありません。", "No classes yet.")).Raw("</p>");
  } else {
    page.Raw("<ul class=\"cards\">");
    for (const auto& c : classes) {
      page.Raw("<li><a href=\"/teacher/c/").Text(c.code).Raw("/\">").Text(c.settings.title).Raw("</a><br>");
      page.Raw("<span class=\"code\" style=\"font-size:1.2em\">").Text(c.code).Raw("</span><br>");
      // Both counts are shown whatever the class's own level, since entries are ranked in each
      // level. In English the line reads: Kids / entries: kids 3, adults 1.
      page.Text(std::string(LevelName(ja, c.settings.level)) + L(ja, " ／ 応募 こども ", " / entries: kids ") +
                std::to_string(c.kids) + L(ja, "人・おとな ", ", adults ") + std::to_string(c.adults) +
                L(ja, "人", ""));
      page.Raw("</li>");
    }
    page.Raw("</ul>");
  }
  return Page(200, page.Finish());
}

// One form for making and for changing a class: an empty code means a new one and sets the
// heading, the address it posts to and the way back. `shown` holds the texts as the teacher should
// see them, so after a refusal their own typing is still there.
Response TeacherPages::ClassForm(const Asked& asked, const std::string& code, const ClassSettings& shown,
                                 const std::vector<std::string>& problems,
                                 const std::vector<std::string>& word_problems, int status) {
  const bool ja = asked.ja;
  const bool fresh = code.empty();
  const std::string heading =
      fresh ? L(ja, "クラスをつくる", "Make a class") : L(ja, "クラスを変える", "Change the class");
  HtmlWriter page = asked.Frame(heading);
  // The reasons beside the form when there are any; else the form alone, at a reading width.
  const bool refused = !problems.empty() || !word_problems.empty();
  page.Raw("<h1>").Text(heading).Raw(refused ? "</h1><div class=\"columns\">" : "</h1><div style=\"max-width:46em\">");
  page.Raw("<form method=\"post\" action=\"");
  page.Text(fresh ? std::string("/teacher/classes/new") : "/teacher/c/" + code + "/edit").Raw("\">");
  asked.TokenField(page);
  page.Raw("<label for=\"title\">").Text(L(ja, "題名", "Title")).Raw("</label>");
  page.Raw("<input type=\"text\" id=\"title\" name=\"title\" required maxlength=\"100\" value=\"")
      .Text(shown.title)
      .Raw("\">");
  page.Raw("<label for=\"level\">")
      .Text(L(ja, "部（ことばのむずかしさ）", "Level"))
      .Raw("</label><select id=\"level\" name=\"level\">");
  // The option's value is the level's letter, which ClassFormPost reads back with LevelOfLetter.
  for (const Level level : {Level::kKids, Level::kAdults}) {
    page.Raw("<option value=\"").Text(std::string(1, LevelLetter(level))).Raw("\"");
    if (level == shown.level) page.Raw(" selected");
    page.Raw(">").Text(LevelName(ja, level)).Raw("</option>");
  }
  page.Raw("</select>");
  // One round draws the opening time and the next the closing time; the field names must match
  // those ClassFormPost reads. They are plain text inputs because several ways of writing a time
  // are accepted.
  for (const bool opening : {true, false}) {
    const char* name = opening ? "opens" : "closes";
    page.Raw("<label for=\"").Raw(name).Raw("\">");
    page.Text(opening ? L(ja, "受付開始（空なら今から）", "Entries open (empty: now)")
                      : L(ja, "受付終了（空なら終わりなし）", "Entries close (empty: no end)"));
    page.Raw("</label><input type=\"text\" id=\"").Raw(name).Raw("\" name=\"").Raw(name).Raw("\" value=\"");
    page.Text(opening ? shown.opens : shown.closes)
        .Raw(opening ? "\" placeholder=\"2027-01-10 09:00\">" : "\" placeholder=\"2027-01-31 18:00\">");
  }
  page.Raw("<p class=\"hint\">")
      .Text(
          L(ja,
            "書き方: 2027-01-10、2027-01-10 09:00、1/10 9:00 "
            "など。日付だけなら、開始はその日の始まり、終了はその日の終わりです。",
            "Write 2027-01-10, 2027-01-10 09:00, 1/10 9:00 ... A day alone opens at its start and closes at its end."))
      .Raw("</p>");
  page.Raw("<label for=\"words\">")
      .Text(L(ja, "クラスのことば（空ならゲームのことば）", "The class's words (empty: the game's own)"));
  page.Raw("</label><textarea id=\"words\" name=\"words\" spellcheck=\"false\">").Text(shown.words).Raw("</textarea>");
  page.Raw("<p class=\"hint\">")
      .Text(L(ja,
              "1行に1語: "
              "かなで書き、タブのあとに漢字などの書き方をそえられます。表計算ソフトから2列をはりつけてもかまいません。",
              "One word a line: its kana, then a tab and how it is written. Two columns pasted from a spreadsheet will "
              "do."))
      .Raw("</p>");
  page.Raw("<p><button>").Text(fresh ? L(ja, "つくる", "Make it") : L(ja, "保存する", "Save")).Raw("</button>");
  page.Raw(" <a class=\"button quiet\" href=\"").Text(fresh ? std::string("/teacher/") : "/teacher/c/" + code + "/");
  page.Raw("\">").Text(L(ja, "やめる", "Cancel")).Raw("</a></p></form><div>");
  // The reasons about the settings come first, then those about the word list; with neither, the
  // second column stays empty.
  if (!problems.empty() || !word_problems.empty()) {
    page.Raw("<div class=\"problems\" role=\"alert\"><strong>")
        .Text(L(ja, "保存していません。次を直してください:", "Nothing was saved. Please mend:"))
        .Raw("</strong><ul>");
    for (const auto& p : problems) page.Raw("<li>").Text(p).Raw("</li>");
    for (const auto& p : word_problems) page.Raw("<li>").Text(p).Raw("</li>");
    page.Raw("</ul></div>");
  }
  page.Raw("</div></div>");
  return Page(status, page.Finish());
}

// Checks the whole form and saves only when nothing is wrong, gathering all the reasons so that
// the teacher can mend them in one go. An empty code makes a class, any other changes that one.
Response TeacherPages::ClassFormPost(Asked& asked, const std::string& code) {
  const bool ja = asked.ja;
  const TeacherId me = asked.who->teacher;
  // `shown` keeps what was typed, for drawing the form again; `settings`, copied from it below, is
  // what gets saved.
  ClassSettings shown;
  shown.title = Trimmed(asked.Field("title"));
  shown.opens = Trimmed(asked.Field("opens"));
  shown.closes = Trimmed(asked.Field("closes"));
  // A text area sends CR LF: the list is kept with plain line ends, as a file of it would be.
  for (const char c : asked.Field("words")) {
    if (c != '\r') shown.words += c;
  }
  std::vector<std::string> problems;
  if (shown.title.empty()) problems.push_back(L(ja, "題名を書いてください。", "Give the class a title."));
  // Counts bytes: the form allows 100 characters, and 100 kana at three bytes each come to exactly
  // 300.
  if (shown.title.size() > 300 || HasControls(shown.title)) {
    problems.push_back(
        L(ja, "題名が長すぎるか、使えない文字があります。", "The title is too long or has characters it cannot."));
  }
  const auto level = LevelOfLetter(asked.Field("level"));
  if (!level) problems.push_back(L(ja, "部を選んでください。", "Choose a level."));
  // The fallback only lets the word list be checked and the form be drawn; the problem noted above
  // already prevents saving.
  shown.level = level.value_or(Level::kKids);
  // The copy must come after the title, words and level are set. From here the two differ in their
  // times: `shown` keeps 2027-01-10 as typed, while `settings` gets the ISO form.
  ClassSettings settings = shown;
  // Index 0 is the opening and 1 the closing; an end left empty or not readable has no value.
  std::optional<PeriodTime> ends[2];
  for (const bool opening : {true, false}) {
    const std::string& text = opening ? shown.opens : shown.closes;
    // Nothing to parse: the empty text already copied into `settings` means no limit at this end.
    if (text.empty()) continue;
    auto& end = ends[opening ? 0 : 1];
    // The edge tells the parser what a day alone means, its start for the opening and its end for
    // the closing.
    end = ParsePeriodTime(text, opening ? PeriodEdge::kOpens : PeriodEdge::kCloses, clock_.Now());
    if (!end) {
      problems.push_back(std::string(opening ? L(ja, "受付開始", "Entries open") : L(ja, "受付終了", "Entries close")) +
                         " \"" + text + "\": " +
                         L(ja, "日時として読めません。2027-01-10 や 2027-01-10 09:00 の形で書いてください。",
                           "not a time; write 2027-01-10 or 2027-01-10 09:00."));
      continue;
    }
    (opening ? settings.opens : settings.closes) = end->iso;
  }
  // Compared only when both ends could be read. Equal times are refused, but the same day given
  // twice passes, since it opens at its start and closes at its end.
  if (ends[0] && ends[1] && ends[1]->at <= ends[0]->at) {
    problems.push_back(L(ja, "受付終了が受付開始より後になっていません。", "Entries must close after they open."));
  }
  std::vector<std::string> word_problems;
  if (!Trimmed(shown.words).empty()) {
    // Checked against the level chosen in this same form, so changing the level can turn up
    // problems in a list that was accepted before.
    const WordListCheck check = CheckWordList(shown.words, shown.level, L(ja, "ことば", "words"));
    word_problems = check.errors;
  } else {
    // A list of nothing but blanks is kept as empty, the value that stands for the game's own
    // words.
    settings.words.clear();
  }
  if (!problems.empty() || !word_problems.empty()) return ClassForm(asked, code, shown, problems, word_problems, 400);
  if (code.empty()) {
    // The code is known only once the class is made, so the redirect uses the one returned.
    const ClassInfo made = classes_.Make(me, settings);
    return SeeOther("/teacher/c/" + made.code + "/");
  }
  // False when the class has gone since ClassAction found it.
  if (!classes_.Change(me, code, settings)) return asked.NoClass();
  return SeeOther("/teacher/c/" + code + "/");
}

// Draws the class's page: code, addresses and settings on one side, the actions on the other, then
// the ranking of each level and the finished rounds. What changes something is a form with the
// token; deleting is a link, because its own page asks first.
Response TeacherPages::ClassPage(const Asked& asked, const ClassInfo& info) {
  const bool ja = asked.ja;
  const TeacherId me = asked.who->teacher;
  const std::string base = PupilsBase(asked.request);
  const std::string here = "/teacher/c/" + info.code + "/";
  HtmlWriter page = asked.Frame(info.settings.title);
  page.Raw("<h1>").Text(info.settings.title).Raw("</h1><div class=\"columns\"><div>");
  page.Raw("<p>").Text(L(ja, "クラスのコード", "The class's code")).Raw("<br><span class=\"code\">").Text(info.code);
  page.Raw("</span></p><p>")
      .Text(L(ja, "子どもが開くアドレス", "The address pupils open"))
      .Raw("<br><span class=\"url\">");
  page.Text(base + "/c/" + info.code + "/play/").Raw("</span></p><p>");
  page.Raw("<a href=\"")
      .Text(base + "/c/" + info.code + "/")
      .Raw("\">")
      .Text(L(ja, "教室に映すページ", "The projector's page"));
  page.Raw("</a> ／ <a href=\"").Text(base + "/c/" + info.code + "/ranking").Raw("\">");
  page.Text(L(ja, "教室に映す順位表", "The ranking for the projector")).Raw("</a></p>");
  page.Raw("<p>").Text(std::string(L(ja, "部: ", "Level: ")) + LevelName(ja, info.settings.level)).Raw("<br>");
  // Gives the end's time as the teacher would write it, or the words for an end that is not set.
  const auto shown_end = [&](const std::string& iso, const char* none) {
    return iso.empty() ? std::string(none) : LocalShown(iso);
  };
  page.Text(std::string(L(ja, "受付: ", "Entries: ")) + shown_end(info.settings.opens, L(ja, "今から", "now")) +
            " 〜 " + shown_end(info.settings.closes, L(ja, "終わりなし", "no end")))
      .Raw("<br>");
  if (info.settings.words.empty()) {
    page.Text(L(ja, "ことば: ゲームのことば", "Words: the game's own"));
  } else {
    // The kept list is checked again just to count its words; one that no longer passes shows 0.
    const auto words = CheckWordList(info.settings.words, info.settings.level, "words").words;
    page.Text(std::string(L(ja, "ことば: クラスのことば ", "Words: the class's own, ")) +
              std::to_string(words ? words->count : 0) + L(ja, "こ", ""));
  }
  page.Raw("</p></div><div><p>");
  page.Raw("<a class=\"button\" href=\"")
      .Text(here)
      .Raw("edit\">")
      .Text(L(ja, "設定とことばを変える", "Change settings and words"))
      .Raw("</a>");
  page.Raw("<a class=\"button quiet\" href=\"")
      .Text(here)
      .Raw("sheet\">")
      .Text(L(ja, "配る紙（QRコード）", "Printable sheet (QR code)"))
      .Raw("</a>");
  page.Raw("<a class=\"button quiet\" href=\"")
      .Text(here)
      .Raw("ranking.csv\" download>")
      .Text(L(ja, "CSV をダウンロード", "Download the CSV"))
      .Raw("</a>");
  page.Raw("</p><form method=\"post\" action=\"").Text(here).Raw("new-round\">");
  asked.TokenField(page);
  page.Raw("<button class=\"quiet\">").Text(L(ja, "新しい回を始める", "Start a new round")).Raw("</button>");
  page.Raw("<span class=\"hint\"> ")
      .Text(L(ja, "今の順位表はそのまま残り、次の回は空から始まります。",
              "The rankings now are kept; the next round starts empty."));
  page.Raw("</span></form><p><a class=\"button danger\" href=\"").Text(here).Raw("delete\">");
  page.Text(L(ja, "クラスを削除する…", "Delete the class…")).Raw("</a></p></div></div>");
  for (const Level level : {Level::kKids, Level::kAdults}) {
    // A class deleted since it was looked up gives no rows here, so the page still finishes with
    // an empty ranking.
    const auto rows = classes_.Ranking(me, info.code, level).value_or(std::vector<RankedRow>{});
    page.Raw("<h2>")
        .Text(std::string(LevelName(ja, level)) + L(ja, " ／ ", " / ") + std::to_string(rows.size()) + L(ja, "人", ""))
        .Raw("</h2>");
    if (rows.empty()) {
      page.Raw("<p>").Text(L(ja, "まだ応募はありません。", "No entries yet.")).Raw("</p>");
      continue;
    }
    page.Raw("<table><thead><tr><th class=\"n\">")
        .Text(L(ja, "順位", "Rank"))
        .Raw("</th><th>")
        .Text(L(ja, "お名前", "Name"));
    page.Raw("</th><th class=\"n\">")
        .Text(L(ja, "スコア", "Score"))
        .Raw("</th><th>")
        .Text(L(ja, "日付", "Date"))
        .Raw("</th><th></th></tr></thead><tbody>");
    // The heading above counts all the rows, the table stops at kShownRows: with 130 entries it
    // says 130, lists 100 and adds the hint about the CSV. With exactly 100 there is no hint.
    for (std::size_t i = 0; i < rows.size() && i < static_cast<std::size_t>(kShownRows); ++i) {
      const auto& row = rows[i];
      page.Raw("<tr><td class=\"n\">").Text(std::to_string(row.rank)).Raw("</td><td>").Text(row.entry.name);
      page.Raw("</td><td class=\"n\">")
          .Text(std::to_string(row.entry.score))
          .Raw("</td><td>")
          .Text(ShownDate(row.entry.date));
      // Each row has a form of its own. The level and the name together pick the entry to remove,
      // so both go along as hidden fields.
      page.Raw("</td><td><form class=\"inline\" method=\"post\" action=\"").Text(here).Raw("remove-entry\">");
      asked.TokenField(page);
      page.Raw("<input type=\"hidden\" name=\"level\" value=\"").Text(std::string(1, LevelLetter(level)));
      page.Raw("\"><input type=\"hidden\" name=\"name\" value=\"")
          .Text(row.entry.name)
          .Raw("\"><button class=\"small\">");
      page.Text(L(ja, "取り消す", "Remove")).Raw("</button></form></td></tr>");
    }
    page.Raw("</tbody></table>");
    if (rows.size() > static_cast<std::size_t>(kShownRows)) {
      page.Raw("<p class=\"hint\">")
          .Text(L(ja, "上位100人まで。全員は CSV にあります。", "The first 100; the CSV has everyone."))
          .Raw("</p>");
    }
  }
  // The heading is left out when there are no finished rounds, and also when the class is gone.
  if (const auto rounds = classes_.Rounds(me, info.code); rounds && !rounds->empty()) {
    page.Raw("<h2>").Text(L(ja, "これまでの回", "Finished rounds")).Raw("</h2><ul>");
    for (const auto& round : *rounds) {
      page.Raw("<li>").Text(
          (ja ? "第" + std::to_string(round.number) + "回 「" : "Round " + std::to_string(round.number) + " \"") +
          round.title + (ja ? "」 " : "\" "));
      // The seconds kept become ISO text, then local date and time, and the first ten characters
      // are the day: 2027-01-31 18:00 gives 2027-01-31.
      page.Text(LocalShown(LocalIso(std::chrono::sys_seconds(std::chrono::seconds(round.finished)))).substr(0, 10));
      page.Raw(" <a href=\"")
          .Text(here)
          .Raw("ranking.csv?round=")
          .Text(std::to_string(round.number))
          .Raw("\" download>CSV</a></li>");
    }
    page.Raw("</ul>");
  }
  return Page(200, page.Finish());
}

// Sends both levels in one file: the running round, or the finished one named by ?round=. In the
// code below a round of 0 stands for the running one.
Response TeacherPages::Csv(const Asked& asked, const ClassInfo& info) {
  const TeacherId me = asked.who->teacher;
  int round = 0;
  if (const auto it = asked.request.query.find("round"); it != asked.request.query.end()) {
    round = std::atoi(it->second.c_str());
    // atoi gives 0 for text that is no number, so round=abc ends here like round=0 and does not
    // quietly send the running ranking.
    if (round <= 0) return asked.NoClass();
  }
  std::vector<std::pair<Level, std::vector<RankedRow>>> levels;
  for (const Level level : {Level::kKids, Level::kAdults}) {
    auto rows = round > 0 ? classes_.RoundRanking(me, info.code, round, level) : classes_.Ranking(me, info.code, level);
    // No rows at all, as opposed to an empty list, means there is no such round or class.
    if (!rows) return asked.NoClass();
    levels.emplace_back(level, std::move(*rows));
  }
  Response r;
  r.content_type = "text/csv; charset=utf-8";
  r.body = RankingCsv(levels, asked.ja, true);
  // Built from the code of the class found, not from the path sent: AB12-round3.csv for a finished
  // round, AB12.csv for the running one.
  const std::string file = info.code + (round > 0 ? "-round" + std::to_string(round) : std::string()) + ".csv";
  r.headers.emplace_back("Content-Disposition", "attachment; filename=\"" + file + "\"");
  return r;
}

// Makes the sheet to hand out, with a style of its own in place of the common frame. The link back
// is for the screen and is hidden in print.
Response TeacherPages::Sheet(const Asked& asked, const ClassInfo& info) {
  const bool ja = asked.ja;
  const std::string base = PupilsBase(asked.request);
  const std::string play = base + "/c/" + info.code + "/play/";
  // A sheet for the printer: one A4 page, nothing of the site's frame on it.
  HtmlWriter page(info.settings.title,
                  "<style>body{max-width:40em;text-align:center}"
                  ".code{font:bold 4em monospace;letter-spacing:.2em;margin:.2em 0}"
                  ".url{font:1.3em monospace;overflow-wrap:anywhere}.qr svg{width:16em;height:auto}"
                  ".back{margin-top:2em}@media print{.back{display:none}body{margin:0 auto}}"
                  "@page{size:A4;margin:15mm}</style>",
                  ja ? "ja" : "en");
  page.Raw("<h1>").Text(info.settings.title).Raw("</h1>");
  page.Raw("<p>").Text(L(ja, "タブレットのカメラでQRコードを読み取るか、アドレスを開いてください。",
                         "Scan the QR code with the tablet's camera, or open the address."));
  page.Raw("</p>");
  // Without a base the address is only a path, which a camera could not open, so no code is drawn.
  // If QrSvg gives none, the written address and the class's code still serve.
  if (!base.empty()) {
    if (const auto svg = QrSvg(play)) page.Raw("<div class=\"qr\">").Raw(*svg).Raw("</div>");
  }
  page.Raw("<p class=\"url\">").Text(play).Raw("</p><p>").Text(L(ja, "クラスのコード", "The class's code"));
  page.Raw("</p><p class=\"code\">").Text(info.code).Raw("</p>");
  page.Raw("<p class=\"back\"><a href=\"/teacher/c/")
      .Text(info.code)
      .Raw("/\">")
      .Text(L(ja, "クラスのページへもどる", "Back to the class"));
  page.Raw("</a></p>");
  return Page(200, page.Finish());
}

// Only asks; it changes nothing itself. Its form posts to the same address with the token, and
// ClassAction does the deleting then.
Response TeacherPages::DeletePage(const Asked& asked, const ClassInfo& info) {
  const bool ja = asked.ja;
  HtmlWriter page = asked.Frame(L(ja, "クラスの削除", "Delete the class"));
  page.Raw("<h1 class=\"no\">").Text(L(ja, "クラスを削除しますか？", "Delete this class?")).Raw("</h1><p><strong>");
  page.Text(info.settings.title + " (" + info.code + ")").Raw("</strong></p><p>");
  page.Text(L(ja,
              "応募、これまでの回、ことばがすべて消え、元にもどせません。必要なら先に CSV をダウンロードしてください。",
              "Its entries, its finished rounds and its words are all deleted, for good. Download the CSV first if you "
              "need it."));
  page.Raw("</p><form method=\"post\" action=\"/teacher/c/").Text(info.code).Raw("/delete\">");
  asked.TokenField(page);
  page.Raw("<button class=\"danger\">")
      .Text(L(ja, "削除する", "Delete it"))
      .Raw("</button> <a class=\"button quiet\" href=\"/teacher/c/");
  page.Text(info.code).Raw("/\">").Text(L(ja, "やめる", "Cancel")).Raw("</a></form>");
  return Page(200, page.Finish());
}

}  // namespace vkc
