// The form's transfers: the interlock while one runs, the run on the link thread with its
// view, its end, and closing the window while it runs.
#include "form/Form.h"

#include "form/FormLog.h"
#include "form/FormTexts.h"
#include "form/LinkThread.h"
#include "form/LinkView.h"
#include "form/LinkWork.h"
#include "pc/Settings.h"
#include "pc/Utf8Text.h"

#include <chrono>

// ---- The interlock ------------------------------------------------------------------------

void Form::setActivity(Activity activity) {
    m_activity = activity;
    const bool idle = activity == Activity::Idle;
    m_view.setEnabled(Control::CmdBackUp, idle);
    m_view.setEnabled(Control::CmdRestore, idle);
    m_view.setEnabled(Control::CmdOK, idle);
    m_view.setEnabled(Control::CmdMixLog, idle);
    m_view.setEnabled(Control::MnuCompare, idle);
    // Stop has nothing to stop but a transfer.
    m_view.setEnabled(Control::CmdStop, activity == Activity::Transfer);
    showComItems();
}

void Form::runTransfer(TransferJob job, bool fullRestore, Purpose purpose,
                       std::optional<std::filesystem::path> folder) {
    m_transfer = RunningTransfer{fullRestore, purpose, 0, {}};
    setActivity(Activity::Transfer);
    // The folder a transfer works in is the one the next start opens.
    rememberBackupFolder(m_setup.configPath, m_folder);
    // The pace chosen in the Options menu and the folder the line shows now hold for the
    // whole run.
    const bool fast = m_fastTransfers;
    std::filesystem::path runFolder = folder.value_or(m_folder);
    m_link->post([this, job = std::move(job), fast, runFolder](SerialLink& com1) {
        LinkView view(linkSinks(), runFolder);
        const Outcome outcome = m_work->runJob(com1, view, m_setup.timing, fast, runFolder, job);
        toWindow([outcome, endedIn = view.endedIn(), kept = view.previousKept()](Form& form) {
            form.jobFinished(outcome, endedIn, kept);
        });
    });
}

// What a transfer shows and asks, each handed to the window's thread.
LinkView::Sinks Form::linkSinks() {
    return LinkView::Sinks{
        [this](ShownStatus status) {
            toWindow([status = std::move(status)](Form& form) { form.showProgress(status); });
        },
        [this](bool running) {
            toWindow([running](Form& form) {
                if (running)
                    form.m_view.startDots(form.m_setup.timing.dotInterval);
                else
                    form.m_view.stopDots();
            });
        },
        [this](const Question& question) {
            // Asked on the window's thread; this thread waits for the answer, or
            // gives up as "no" when the transfer is stopped meanwhile.
            const auto answer = m_link->newAnswer();
            toWindow([answer, question](Form& form) {
                if (answer->abandoned()) {
                    answer->give(false);  // nobody waits: asking would only puzzle
                    return;
                }
                form.m_view.ask(form.numbered(question), [answer](bool ok) { answer->give(ok); });
            });
            return m_link->waitForAnswer(*answer);
        },
        [this](std::string line) {
            toWindow([line = std::move(line)](Form& form) {
                if (form.m_transfer)
                    form.m_transfer->compareLines.push_back(line);
            });
        },
    };
}

void Form::jobFinished(Outcome outcome, const std::filesystem::path& folder,
                       const std::filesystem::path& previousKept) {
    // A transfer that was stopped may have left its dots running.
    m_view.stopDots();
    const RunningTransfer ended = m_transfer.value_or(RunningTransfer{});
    m_transfer.reset();
    setActivity(Activity::Idle);
    // A folder chosen while the run went on is the next run's: the line shows it now.
    showFolderLine(m_folder);
    formlog::debug("transfer ended: " + std::to_string(static_cast<int>(outcome)));
    // The Stop question has nothing left to stop.
    if (m_stopAsked)
        m_view.withdraw(m_stopAsked);
    finalStatus(outcome, ended, folder);
    if (ended.fullRestore)
        restoreEnded(outcome);
    // Where the set the backup replaced went, behind the folder it is in now.
    if (outcome == Outcome::Success && !previousKept.empty())
        showStatus(
            m_status + " - " + formtexts::previousKeptIn(utf8FromPath(previousKept.filename())),
            StatusTone::Normal);
    // A comparison's result is shown once the controls are usable again, unless the window is
    // closing.
    if (!ended.compareLines.empty() && m_closing == Closing::No)
        m_view.showCompareResult(ended.compareLines, m_status);
    m_view.transferEnded(outcome);
    switch (m_closing) {
        case Closing::No:
            break;
        case Closing::Asking:
            // The user asked to close while it ran: there is nothing left to ask about, so the
            // question goes and the window closes once it has (closeAnswered).
            formlog::debug("the transfer ended while the close question was up");
            m_closing = Closing::Stopping;
            m_view.withdraw(m_closeAsked);
            break;
        case Closing::Stopping:
            m_view.closeWindow();
            break;
    }
}

// From the first section a Full restore sends, the controller holds part of it. That is
// written down at once, so that a window closed during the restore, a killed program or a
// lost power still leaves the notice for the next start.
void Form::restoreBegun() {
    if (m_restoreUnfinished)
        return;
    m_restoreUnfinished = true;
    rememberRestoreUnfinished(m_setup.configPath, true);
}

// After a Full restore: one that ended well takes the notice away; one that began sending and
// then did not end well shows it until one does.
void Form::restoreEnded(Outcome outcome) {
    if (outcome == Outcome::Success) {
        if (m_restoreUnfinished) {
            m_restoreUnfinished = false;
            rememberRestoreUnfinished(m_setup.configPath, false);
            m_view.showRestoreNotice({});
        }
        return;
    }
    if (m_restoreUnfinished)
        m_view.showRestoreNotice(formtexts::kRestoreUnfinishedNotice);
}

void Form::finalStatus(Outcome outcome, const RunningTransfer& ended,
                       const std::filesystem::path& folder) {
    switch (outcome) {
        case Outcome::Success:
            // Where the backup went, or where the restore came from.
            if (ended.purpose != Purpose::Other && !folder.empty()) {
                knowPath(utf8FromPath(folder));
                showStatus(m_status + " - " + utf8FromPath(folder), StatusTone::Normal);
            } else
                showStatus(m_status, StatusTone::Normal);
            break;
        case Outcome::Declined:
            // The question was answered Cancel: nothing was sent.
            if (ended.purpose == Purpose::Backup)
                showStatus(formtexts::kBackupCancelled, StatusTone::Normal);
            else if (ended.purpose == Purpose::Restore)
                showStatus(formtexts::kRestoreCancelled, StatusTone::Normal);
            break;
        case Outcome::Failed:
        case Outcome::NotStarted:
        case Outcome::Cancelled:
            showStatus(m_status, StatusTone::Alert);
            m_runErrorShown = true;
            break;
    }
    if (ended.portLost) {
        // The final status would otherwise hide why the transfer failed.
        showStatus(m_status + " (" + lostPortText(ended.portLost) + ")", StatusTone::Alert);
        m_runErrorShown = true;
    }
}

// ---- Stop --------------------------------------------------------------------------------

void Form::CmdStop_Click() {
    if (!m_transfer || m_stopAsked)
        return;
    if (!m_transfer->fullRestore) {
        formlog::debug("stop pressed");
        m_view.setEnabled(Control::CmdStop, false);
        m_link->cancel();
        return;
    }
    // A Full restore stopped mid-section leaves the controller waiting for the rest of it.
    // Noted before it is asked: a view may answer before ask() returns.
    const Question stop = numbered(stopQuestion());
    m_stopAsked = stop.id;
    m_view.ask(stop, [self = std::weak_ptr<Form*>(m_self)](bool ok) {
        const auto alive = self.lock();
        if (!alive)
            return;
        Form& form = **alive;
        form.m_stopAsked = 0;
        if (ok && form.m_transfer) {
            formlog::debug("stop confirmed during a restore");
            form.m_view.setEnabled(Control::CmdStop, false);
            form.m_link->cancel();
        }
    });
}

Question Form::numbered(Question question) {
    question.id = ++m_lastQuestionId;
    return question;
}

Question Form::stopQuestion() const {
    return Question{QuestionKind::Stop, formtexts::kStopRestoreNowQuestion, BoxIcon::Question};
}

void Form::Form_Escape() {
    if (m_transfer)
        CmdStop_Click();
    else if (m_panel == Control::FrameRecNum)
        CmdCancel_Click();
}

// ---- The end ----------------------------------------------------------------------------

bool Form::Form_QueryUnload() {
    if (!m_transfer) {
        m_link->stop();
        rememberBackupFolder(m_setup.configPath, m_folder);
        return true;
    }
    // A transfer runs: stop it only if the user says so, and close once it has ended.
    if (m_closing != Closing::No)
        return false;
    m_closing = Closing::Asking;
    const Question close = numbered(closeQuestion());
    m_closeAsked = close.id;
    m_view.ask(close, [self = std::weak_ptr<Form*>(m_self)](bool ok) {
        if (const auto form = self.lock())
            (*form)->closeAnswered(ok);
    });
    return false;
}

Question Form::closeQuestion() const {
    const bool fullRestore = m_transfer && m_transfer->fullRestore;
    return Question{
        fullRestore ? QuestionKind::StopRestore : QuestionKind::StopTransfer,
        fullRestore ? formtexts::kStopRestoreQuestion : formtexts::kStopTransferQuestion,
        BoxIcon::Critical};
}

void Form::closeAnswered(bool ok) {
    // A question taken down because the transfer ended meanwhile still means "close".
    if (!ok && m_closing == Closing::Asking) {
        m_closing = Closing::No;
        return;
    }
    m_closing = Closing::Stopping;
    if (m_transfer) {
        formlog::debug("stopping the transfer to close the window");
        m_link->cancel();
    } else {
        m_view.closeWindow();  // it ended while the question was up
    }
}
