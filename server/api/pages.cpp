/*
 * Serves two fixed texts from memory: the forgot-password HTML page and the stylesheet it links.
 * Both go through one builder that adds the same caching and browser-restriction headers. Its
 * content security policy allows only same-origin stylesheets, so the page can load
 * /pages/site.css and nothing else: no scripts, images, inline styles or form posts. The route
 * lambdas capture the context by reference and read its TLS setting on each request.
 */
#include "server/api/pages.h"

namespace feltmark::server {
namespace {

// The page has no forms, scripts or inline styles. Adding any of them would be blocked by the
// policy set in page.
constexpr const char* forgotPasswordHtml = R"html(<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<meta name="referrer" content="no-referrer">
<title>Forgot your password? · Feltmark</title>
<link rel="stylesheet" href="/pages/site.css">
</head>
<body>
<main class="panel">
  <p class="brand">FELTMARK</p>
  <h1>Forgot your password?</h1>
  <p>This Feltmark service does not send reset e-mails. Your password is reset by the
  person who runs the service, who can set a new one for your account.</p>
  <ol>
    <li>Ask the administrator of this service to reset the password of the e-mail address
    you signed up with.</li>
    <li>Sign in to Feltmark with the temporary password you are given.</li>
    <li>Choose a password of your own under <strong>Settings &rarr; Security &rarr; Change
    Password</strong>.</li>
  </ol>
  <p>A reset signs your account out on every computer, so you will need to sign in again
  everywhere.</p>
  <h2>Running the service yourself?</h2>
  <p>On the machine that runs it, with the same configuration as the service:</p>
  <pre><code>feltmark-server user reset-password you@example.com</code></pre>
  <p>The command asks for the new password twice, or reads it from its standard input.
  <code>feltmark-server user list</code> shows the accounts.</p>
</main>
</body>
</html>
)html";

// This is served at /pages/site.css from the same origin, which is the only style source the
// policy permits.
constexpr const char* siteCss = R"css(:root { color-scheme: dark; }
* { box-sizing: border-box; }
body {
  margin: 0; min-height: 100vh; display: flex; align-items: center; justify-content: center; padding: 32px 16px;
  background: radial-gradient(ellipse at 50% -20%, rgba(88, 166, 255, 0.15), #071019 45%, #080b10 100%);
  color: #e6edf3; font: 16px/1.6 "Outfit", system-ui, -apple-system, "Segoe UI", sans-serif;
}
.panel {
  max-width: 560px; width: 100%; padding: 36px 40px; border-radius: 28px;
  background: rgba(13, 17, 23, 0.82); border: 1px solid rgba(48, 54, 61, 0.9);
  box-shadow: 0 24px 64px rgba(0, 0, 0, 0.55);
}
.brand {
  margin: 0 0 20px; font-size: 18px; font-weight: 700; letter-spacing: 4px;
  background: linear-gradient(135deg, #58a6ff, #8b5cf6, #f97316); -webkit-background-clip: text;
  background-clip: text; color: transparent;
}
h1 { margin: 0 0 12px; font-size: 26px; font-weight: 600; }
h2 { margin: 28px 0 8px; font-size: 17px; font-weight: 600; color: #79c0ff; }
p, li { color: #c9d1d9; }
ol { padding-left: 22px; }
li { margin: 6px 0; }
strong { color: #e6edf3; }
code { font-family: ui-monospace, "SF Mono", Menlo, monospace; font-size: 14px; color: #79c0ff; }
pre {
  margin: 8px 0; padding: 12px 16px; overflow-x: auto; border-radius: 12px;
  background: #161b22; border: 1px solid #30363d;
}
)css";

Response page(const ApiContext& context, const char* body, const char* contentType) {
    Response response;
    // The body is copied from a static string that lives for the whole program.
    response.body = body;
    // Each header call returns the response, so the calls chain. no-cache makes browsers
    // revalidate before reusing a copy.
    response.header("Content-Type", contentType)
        .header("Cache-Control", "no-cache")
        .header("Content-Security-Policy",
                "default-src 'none'; style-src 'self'; base-uri 'none'; form-action 'none'; frame-ancestors 'none'")
        .header("X-Frame-Options", "DENY")
        .header("Referrer-Policy", "no-referrer")
        .header("Cross-Origin-Opener-Policy", "same-origin")
        .header("Cross-Origin-Resource-Policy", "same-origin");
    // HSTS is sent only when this server itself runs TLS. The max-age of 31536000 seconds is 365
    // days.
    if (context.config.http.tls) response.header("Strict-Transport-Security", "max-age=31536000");
    return response;
}

}  // namespace

void addPageRoutes(Router& router, const ApiContext& context) {
    // Both handlers ignore the request; only the TLS setting of the captured context changes their
    // output.
    router.add("GET", "/pages/forgot-password.html",
                [&context](const Request&) { return page(context, forgotPasswordHtml, "text/html; charset=utf-8"); });
    router.add("GET", "/pages/site.css",
                [&context](const Request&) { return page(context, siteCss, "text/css; charset=utf-8"); });
}

}  // namespace feltmark::server
