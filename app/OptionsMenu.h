#pragma once

#include <QObject>

#include <filesystem>

class QAction;
class QMenu;
class QMenuBar;

// The "Options" menu beside "Com Port": choices about how the transfers run, each applying
// from the next transfer on and remembered in config.ini. Its items stay usable while a
// transfer runs. Other items go into menu() beside "Fast transfers".
class OptionsMenu : public QObject {
    Q_OBJECT

public:
    // Adds the menu to `bar` and reads the remembered choices from `configPath`.
    OptionsMenu(QMenuBar* bar, std::filesystem::path configPath, QObject* parent);

    QMenu* menu() const { return m_menu; }

    // "Fast transfers": each answer of the controller taken as soon as it is complete
    // ([Settings] FastTransfers=1); off unless chosen.
    bool fastTransfers() const;

private:
    void fastTransfersChosen(bool on);

    std::filesystem::path m_configPath;
    QMenu* m_menu = nullptr;
    QAction* m_fastTransfers = nullptr;
};
