// "Network port…" in the Com Port menu: the address typed is checked, remembered in
// config.ini under its own key (Port stays as it was, for copies that know only numbered
// ports), opened on the link thread in place of the numbered port, and said to be unreachable
// in the link's words; a numbered port chosen afterwards forgets it.
#include "form/FormTexts.h"
#include "pc/IniFile.h"
#include "port/NetworkPortSetting.h"
#include "port/PortChoice.h"
#include "tests/form/FormBench.h"

#include <doctest/doctest.h>
#include <asio.hpp>

#include <string>

namespace {

// A TCP port of this machine where nothing listens (9, discard, which no test machine of ours
// serves), so a connection is refused at once.
std::string refusingAddress() {
    return "tcp://127.0.0.1:9";
}

std::string stored(const FormBench& bench, const char* key) {
    return ReadIniValue(kSettingsSection, key, bench.setup.configPath);
}

bool anyComChecked(const FakeView& view) {
    for (const PortMenuItem& item : view.portMenu)
        if (item.checked)
            return true;
    return false;
}

}  // namespace

TEST_CASE("a typed address that is no network port address changes nothing") {
    const char* typed[] = {"", "tcp://host", "rfc2217://[::1]:70000", "/dev/ttyS0",
                           "tcp://host:4001/path"};
    for (const char* text : typed) {
        CAPTURE(std::string(text));
        FormBench bench;
        bench.writeFile(bench.setup.configPath, "[Settings]\r\nPort=3\r\n");
        Form& form = bench.start();
        // What start-up made of Port: where a numbered port opens, it may name that one.
        const std::string port = stored(bench, kPortKey);
        const std::size_t messages = bench.view.messages.size();
        bench.view.networkPortAnswer = std::string(text);
        form.MnuNetworkPort_Click();
        REQUIRE(bench.view.messages.size() == messages + 1);
        CHECK(bench.view.messages.back().find("is no network port address: ") != std::string::npos);
        CHECK(stored(bench, kNetworkPortKey).empty());
        CHECK(stored(bench, kPortKey) == port);
        CHECK_FALSE(bench.view.checked[Control::MnuNetworkPort]);
        CHECK_FALSE(form.exchangeRunning());
    }
}

TEST_CASE("a network port is remembered beside Port, shown checked, and its failure told") {
    FormBench bench;
    bench.writeFile(bench.setup.configPath, "[Settings]\r\nPort=3\r\n");
    Form& form = bench.start();
    const std::string port = stored(bench, kPortKey);
    CHECK(bench.view.enabled[Control::MnuNetworkPort]);

    // Cancel: nothing happens.
    bench.view.networkPortAnswer.reset();
    form.MnuNetworkPort_Click();
    CHECK(bench.view.networkPortOffered == std::vector<std::string>{""});
    CHECK_FALSE(form.exchangeRunning());
    CHECK(stored(bench, kNetworkPortKey).empty());

    // Blanks around the address are not part of it.
    bench.view.networkPortAnswer = "  " + refusingAddress() + " ";
    form.MnuNetworkPort_Click();
    // While it connects, nothing else may change the port.
    CHECK(form.exchangeRunning());
    CHECK_FALSE(bench.view.enabled[Control::MnuNetworkPort]);
    REQUIRE(bench.view.pumpUntil([&] { return !form.exchangeRunning(); }));

    CHECK(stored(bench, kNetworkPortKey) == refusingAddress());
    CHECK(stored(bench, kPortKey) == port);
    CHECK(bench.view.checked[Control::MnuNetworkPort]);
    CHECK_FALSE(anyComChecked(bench.view));
    CHECK(bench.view.status == "cannot connect to 127.0.0.1:9 - connection refused");
    CHECK(bench.view.enabled[Control::MnuNetworkPort]);

    // The dialog offers the address in use the next time.
    bench.view.networkPortAnswer.reset();
    form.MnuNetworkPort_Click();
    CHECK(bench.view.networkPortOffered.back() == refusingAddress());
}

TEST_CASE("a remembered network port is the one opened at start-up; a numbered choice forgets it") {
    FormBench bench;
    bench.writeFile(bench.setup.configPath,
                    "[Settings]\r\nPort=2\r\nNetworkPort=" + refusingAddress() + "\r\n");
    Form& form = bench.start();

    CHECK(bench.view.checked[Control::MnuNetworkPort]);
    CHECK_FALSE(anyComChecked(bench.view));
    CHECK(bench.view.status == "cannot connect to 127.0.0.1:9 - connection refused");
    // No numbered port opened, and none needed to: no "No Com Port found" box.
    CHECK(bench.view.messages.empty());

    form.MnuCom_Click(1);
    REQUIRE(bench.view.pumpUntil([&] { return !form.exchangeRunning(); }));
    CHECK(stored(bench, kNetworkPortKey).empty());
    CHECK(stored(bench, kPortKey) == "2");
    CHECK_FALSE(bench.view.checked[Control::MnuNetworkPort]);
    CHECK(bench.view.portMenu[1].checked);
}

TEST_CASE("a network port that opens is named on the status line as an open port, not an error") {
    // A raw TCP port needs nothing but the connection: a listening socket of the test's own.
    asio::io_context io;
    asio::ip::tcp::acceptor listener(io, {asio::ip::make_address("127.0.0.1"), 0});
    const std::string address =
        "tcp://127.0.0.1:" + std::to_string(listener.local_endpoint().port());

    FormBench bench;
    bench.writeFile(bench.setup.configPath, "[Settings]\r\nPort=3\r\n");
    Form& form = bench.start();
    bench.view.networkPortAnswer = address;
    form.MnuNetworkPort_Click();
    REQUIRE(bench.view.pumpUntil([&] { return !form.exchangeRunning(); }));
    CHECK(bench.view.status == formtexts::networkOpen(address));
    CHECK(bench.view.tone == StatusTone::Normal);
    CHECK(bench.view.checked[Control::MnuNetworkPort]);
}
