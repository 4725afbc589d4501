// The form's network port: "Network port…" in the Com Port menu, the address checked and
// opened on the link thread, and what the status says when it cannot be reached or is lost.
#include "form/Form.h"

#include "form/FormLog.h"
#include "form/FormTexts.h"
#include "form/LinkThread.h"
#include "form/LinkWork.h"
#include "pc/IniFile.h"
#include "port/NetworkAddress.h"

namespace {

std::string trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return {};
    const auto last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

}  // namespace

void Form::MnuNetworkPort_Click() {
    if (m_activity != Activity::Idle)
        return;
    m_view.askNetworkPort(formtexts::kNetworkPortPrompt, m_networkPort,
                          [self = std::weak_ptr<Form*>(m_self)](std::optional<std::string> typed) {
                              const auto alive = self.lock();
                              if (alive && typed)
                                  (**alive).networkPortTyped(*typed);
                          });
}

void Form::networkPortTyped(const std::string& typed) {
    // The port may have become busy while the dialog was up.
    if (m_activity != Activity::Idle)
        return;
    const std::string text = trimmed(typed);
    std::string why;
    const auto address = parseNetworkAddress(text, &why);
    if (!address) {
        m_view.showMessage(formtexts::badNetworkAddress(text, why));
        return;
    }
    if (address->text().size() > kIniValueLimit) {
        m_view.showMessage(formtexts::badNetworkAddress(text, "too long to be remembered"));
        return;
    }
    // The check mark moves at once; the address is remembered and opened on the link thread.
    m_networkPort = address->text();
    setActivity(Activity::ChoosingPort);
    m_link->post([this, chosen = m_networkPort](SerialLink& com1) {
        const NetworkChoice choice = m_work->chooseNetwork(com1, chosen);
        toWindow([choice](Form& form) { form.networkChosen(choice); });
    });
}

void Form::networkChosen(const NetworkChoice& choice) {
    setActivity(Activity::Idle);
    formlog::debug(choice.address + (choice.opened ? " opened" : " could not be opened"));
    if (!choice.opened) {
        showStatus(choice.failure, StatusTone::Alert);
    } else {
        // Why the last choice failed, or that the port was lost, no longer holds.
        showStatus(formtexts::networkOpen(choice.address), StatusTone::Normal);
    }
}

std::string Form::lostPortText(int port) const {
    if (!m_networkPort.empty())
        return formtexts::networkLost(m_networkPort);
    return formtexts::comLost(port);
}
