#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "common/error.h"
#include "site/roster_request.h"
#include "tests/site/fetch.h"

namespace koravel::site {
namespace {

using tools::Answer;
using tools::FakeSite;

const std::string kTail =
    "Accept: text/html, */*\r\n"
    "User-Agent: Mozilla/3.0 (compatible; Indy Library)\r\n"
    "\r\n"
    "auth_name=hvk&auth_pass=rmqtadzwle&";

std::string DirectBytes(const std::string& id) {
    return "POST /xml/school/roster.php?id=" + id +
           " HTTP/1.0\r\n"
           "Connection: keep-alive\r\n"
           "Content-Type: application/x-www-form-urlencoded\r\n"
           "Content-Length: 35\r\n"
           "Host: 127.0.0.1\r\n" +
           kTail;
}

common::ProxySettings Proxy(std::string server, std::string port, std::string login = {},
                            std::string password = {}) {
    return {true, std::move(login), std::move(password), std::move(server), std::move(port)};
}

// What the fake site saw of one request.
std::string SentBytes(FakeSite& site, std::int32_t id, const common::ProxySettings& proxy,
                      const SiteAddress& address) {
    site.push(Answer::Http("200 OK", ""));
    EXPECT_EQ(SendRosterRequest(BuildRosterRequest(id, proxy, address)), "");
    const auto seen = site.requests();
    return seen.empty() ? std::string() : seen.back();
}

TEST(RequestOnTheWire, DirectRequestIsExactlyTheseBytes) {
    FakeSite site;
    EXPECT_EQ(SentBytes(site, 345, {}, AddressOf(site)), DirectBytes("345"));
    EXPECT_EQ(SentBytes(site, -7, {}, AddressOf(site)), DirectBytes("-7"));
}

TEST(RequestOnTheWire, ThroughProxyTargetIsAbsoluteAndLoginAddsBasicAuthorization) {
    FakeSite proxy;
    const std::string port = std::to_string(proxy.port());
    const std::string head =
        "POST http://game.example:80/xml/school/roster.php?id=345 HTTP/1.0\r\n"
        "Content-Type: application/x-www-form-urlencoded\r\n"
        "Content-Length: 35\r\n"
        "Proxy-Connection: keep-alive\r\n";
    const std::string host = "Host: game.example\r\n";
    EXPECT_EQ(SentBytes(proxy, 345, Proxy("127.0.0.1", port), {"game.example", 80}),
              head + host + kTail);
    EXPECT_EQ(SentBytes(proxy, 345, Proxy("127.0.0.1", port, "Aladdin", "open sesame"),
                        {"game.example", 80}),
              head + "Proxy-Authorization: Basic QWxhZGRpbjpvcGVuIHNlc2FtZQ==\r\n" + host + kTail);
}

TEST(RequestOnTheWire, ProxyTextsGoUnusedUnlessBoxTickedAndServerGiven) {
    FakeSite site;
    // Ticked with no server: the port is still converted, the request goes direct.
    EXPECT_EQ(SentBytes(site, 345, Proxy("", "81", "user", "pw"), AddressOf(site)),
              DirectBytes("345"));
    // Box clear: not even a port of "abc" is looked at.
    common::ProxySettings clear = Proxy("proxy.invalid", "abc", "user", "pw");
    clear.UseProxy = false;
    EXPECT_EQ(SentBytes(site, 345, clear, AddressOf(site)), DirectBytes("345"));
}

TEST(RequestOnTheWire, ProxyVariablesOfTheEnvironmentAreIgnored) {
    FakeSite site;
    FakeSite proxy;
    ::setenv("http_proxy", "http://127.0.0.1:1", 1);
    ::setenv("no_proxy", "*", 1);
    const std::string direct = SentBytes(site, 345, {}, AddressOf(site));
    SentBytes(proxy, 345, Proxy("127.0.0.1", std::to_string(proxy.port())), {"game.example", 80});
    ::unsetenv("http_proxy");
    ::unsetenv("no_proxy");
    EXPECT_EQ(direct, DirectBytes("345"));
    EXPECT_EQ(proxy.requests().size(), 1u);
}

TEST(RequestOnTheWire, BadPortWithBoxTickedThrowsBeforeAnyConnection) {
    FakeSite site;
    try {
        BuildRosterRequest(345, Proxy("", ""), AddressOf(site));
        ADD_FAILURE() << "an empty port must not convert";
    } catch (const common::Error& error) {
        EXPECT_STREQ(error.what(), "'' is not a valid integer value");
    }
    EXPECT_THROW(BuildRosterRequest(345, Proxy("127.0.0.1", "80 "), AddressOf(site)),
                 common::Error);
    EXPECT_EQ(site.connections(), 0u);
    EXPECT_EQ(BuildRosterRequest(1, Proxy("p", "$1F90"), {"h", 80}).connectPort, 8080);
}

TEST(RosterRequest, BasicCredentialsCoverEveryPaddingAndHighBytes) {
    auto auth = [](const common::ProxySettings& proxy) {
        for (const auto& [name, value] : BuildRosterRequest(1, proxy, {"h", 80}).headers) {
            if (name == "Proxy-Authorization") return value;
        }
        return std::string("(none)");
    };
    EXPECT_EQ(auth(Proxy("p", "1", "a", "b")), "Basic YTpi");
    EXPECT_EQ(auth(Proxy("p", "1", "ab", "c")), "Basic YWI6Yw==");
    EXPECT_EQ(auth(Proxy("p", "1", "ab", "cd")), "Basic YWI6Y2Q=");
    EXPECT_EQ(auth(Proxy("p", "1", "\xC0", "\xFF")), "Basic wDr/");  // Windows-1251 "А", "я"
    EXPECT_EQ(auth(Proxy("p", "1", "user", "")), "Basic dXNlcjo=");
    EXPECT_EQ(auth(Proxy("p", "1", "", "secret")), "(none)");
    EXPECT_EQ(auth(Proxy("", "1", "user", "pw")), "(none)");  // no proxy in use
}

TEST(RosterRequest, FormValuesKeepOnlyLettersAndDigitsAndLinksNameTheTeam) {
    EXPECT_EQ(EncodeFormValue("AZaz09"), "AZaz09");
    EXPECT_EQ(EncodeFormValue("a b&c=+"), "a+b%26c%3D%2B");
    EXPECT_EQ(EncodeFormValue(std::string("-.~\xE9\x00", 5)), "%2D%2E%7E%E9%00");
    EXPECT_EQ(BrowserLink("h", 5), "http://h/xml/school/roster.php?id=5");
    EXPECT_EQ(BrowserLink("h", -7), "http://h/xml/school/roster.php?id=-7");
}

}  // namespace
}  // namespace koravel::site
