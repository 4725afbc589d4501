#pragma once

#include "app/Dialogs.h"

#include <QList>
#include <QWidget>

#include <functional>
#include <optional>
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
    QString saveFolder;
    QString saveDefaultName;
    QString saveFilter;

    QStringList withdrawn;  // boxes taken down by the window while onShow ran

    QMessageBox::StandardButton show(QWidget* parent, const Message& message) override {
        shown.push_back({message, parent && parent->isVisible()});
        m_up.push_back(message);
        if (onShow)
            onShow(message);
        m_up.pop_back();
        const QMessageBox::StandardButton escape = message.defaultButton != QMessageBox::NoButton
                                                       ? message.defaultButton
                                                       : QMessageBox::Ok;
        // A box taken down was never answered: it ends as its escape button would.
        if (message.questionId != 0 && m_withdrawnNow.removeOne(message.questionId))
            return escape;
        if (!answers.isEmpty())
            return answers.takeFirst();
        return escape;
    }

    void withdraw(int questionId) override {
        for (const Message& up : std::as_const(m_up)) {
            if (questionId == 0 || up.questionId != questionId)
                continue;
            withdrawn << up.text;
            m_withdrawnNow << up.questionId;
        }
    }

    QString saveFileName(QWidget*, const QString& folder, const QString& defaultName,
                         const QString& filter) override {
        ++saveAsked;
        saveFolder = folder;
        saveDefaultName = defaultName;
        saveFilter = filter;
        return saveAnswer;
    }

    // The open dialog and the export's save-as dialog: what they were asked, and their answers
    // ("" = cancelled).
    QString openAnswer;
    int openAsked = 0;
    QString openFolder;
    QString openFileName(QWidget*, const QString& folder, const QString&) override {
        ++openAsked;
        openFolder = folder;
        return openAnswer;
    }
    QString exportAnswer;
    QString exportDefaultName;
    QString exportFileName(QWidget*, const QString&, const QString& defaultName,
                           const QString&) override {
        exportDefaultName = defaultName;
        return exportAnswer;
    }

    // The line asked for by textLine(): each prompt and the text it started with, and the
    // answer (nothing: Cancel).
    QStringList linePrompts;
    QStringList lineCurrents;
    std::optional<QString> lineAnswer;
    std::optional<QString> textLine(QWidget*, const QString& prompt,
                                    const QString& current) override {
        linePrompts << prompt;
        lineCurrents << current;
        return lineAnswer;
    }

    QStringList texts() const {
        QStringList out;
        for (const Shown& s : shown)
            out << s.message.text;
        return out;
    }

private:
    QList<Message> m_up;        // boxes "up": those whose onShow is running
    QList<int> m_withdrawnNow;  // ids of the boxes taken down
};
