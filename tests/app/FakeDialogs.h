#pragma once

#include "Dialogs.h"

#include <QList>
#include <QWidget>

#include <functional>
#include <vector>

// Answers the windows' dialogs at once and records what was asked, so a test sees every
// message without a modal loop.
class FakeDialogs final : public Dialogs {
public:
    struct Shown {
        Message message;
        bool parentVisible = false;  // the window the box came up over was showing
    };

    std::vector<Shown> shown;
    // Answers in turn; when none is left a question gets its default button, a message OK.
    QList<QMessageBox::StandardButton> answers;
    std::function<void(const Message&)> onShow;  // runs while the "box" is up

    QString saveAnswer;  // what the save-as dialog returns ("" = cancelled)
    int saveAsked = 0;
    QString saveDefaultName;
    QString saveFilter;

    QMessageBox::StandardButton show(QWidget* parent, const Message& message) override {
        shown.push_back({message, parent && parent->isVisible()});
        if (onShow)
            onShow(message);
        if (!answers.isEmpty())
            return answers.takeFirst();
        return message.defaultButton != QMessageBox::NoButton ? message.defaultButton
                                                              : QMessageBox::Ok;
    }

    QString saveFileName(QWidget*, const QString& defaultName, const QString& filter) override {
        ++saveAsked;
        saveDefaultName = defaultName;
        saveFilter = filter;
        return saveAnswer;
    }

    QStringList texts() const {
        QStringList out;
        for (const Shown& s : shown)
            out << s.message.text;
        return out;
    }
};
