#pragma once

#include "tests/sim/SimProcess.h"

#include <QString>
#include <QStringList>

// How korvane reaches a simulated controller. Natively: by the simulator's device path
// (--device). For the Windows build under Wine, $KORVANE_E2E_COM_PORTS names COM ports mapped
// to fixed paths ("1=/path/COM1,10=/path/COM10"): the simulator is linked to the fixed path of
// one of them and korvane is given its number (--port). A test that runs two simulators at
// once gives them different slots (0: the first port, 1: the second).
class SimPort {
public:
    explicit SimPort(int slot = 0) {
        const QStringList ports =
            qEnvironmentVariable("KORVANE_E2E_COM_PORTS").split(u',', Qt::SkipEmptyParts);
        if (slot < ports.size()) {
            const QString entry = ports.at(slot);
            const qsizetype equals = entry.indexOf(u'=');
            m_number = entry.left(equals);
            m_path = entry.mid(equals + 1);
        }
    }

    // True when the program is tested through mapped COM ports (the Windows build).
    static bool throughComPorts() {
        return !qEnvironmentVariable("KORVANE_E2E_COM_PORTS").isEmpty();
    }

    // Starts the simulator so that korvane can reach it.
    bool start(SimProcess& sim, QStringList args) const {
        if (!m_path.isEmpty())
            args << QStringLiteral("--link") << m_path;
        return sim.start(args);
    }

    // korvane's port arguments for the simulator started by start().
    QStringList args(const SimProcess& sim) const {
        if (!m_number.isEmpty())
            return {QStringLiteral("--port"), m_number};
        return {QStringLiteral("--device"), sim.device()};
    }

private:
    QString m_number;
    QString m_path;
};
