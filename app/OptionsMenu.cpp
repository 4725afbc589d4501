/*
 * Builds the Options menu on the given bar and keeps the Fast transfers check mark in step with
 * the ini file at configPath. The mark is read from the Settings section when the menu is made,
 * and each toggle writes it back at once.
 */
#include "OptionsMenu.h"

#include "AppTexts.h"
#include "IniFile.h"
#include "PortChoice.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

namespace {

constexpr const char* kFastTransfersKey = "FastTransfers";

}  // namespace

OptionsMenu::OptionsMenu(QMenuBar* bar, std::filesystem::path configPath, QObject* parent)
    : QObject(parent), m_configPath(std::move(configPath)) {
    m_menu = bar->addMenu(QString::fromLatin1(apptexts::kOptionsMenu));
    m_menu->setObjectName(QStringLiteral("MnuOptions"));
    // The window has no status bar: what an item does shows as its tooltip.
    m_menu->setToolTipsVisible(true);

    m_fastTransfers = m_menu->addAction(QString::fromLatin1(apptexts::kFastTransfers));
    m_fastTransfers->setObjectName(QStringLiteral("MnuFastTransfers"));
    m_fastTransfers->setCheckable(true);
    m_fastTransfers->setToolTip(QString::fromLatin1(apptexts::kFastTransfersTip));
    m_fastTransfers->setStatusTip(m_fastTransfers->toolTip());
    // Only the exact value "1" checks it; any other stored value leaves the option off.
    m_fastTransfers->setChecked(ReadIniValue(kSettingsSection, kFastTransfersKey, m_configPath) ==
                                "1");
    // Connected after the initial setChecked, so reading the stored value does not write it back.
    connect(m_fastTransfers, &QAction::toggled, this, &OptionsMenu::fastTransfersChosen);
}

bool OptionsMenu::fastTransfers() const {
    return m_fastTransfers->isChecked();
}

void OptionsMenu::fastTransfersChosen(bool on) {
    // Stored as "1" or "0", the values the constructor reads back.
    WriteIniValue(kSettingsSection, kFastTransfersKey, on ? "1" : "0", m_configPath);
}
