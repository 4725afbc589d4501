/*
 * Declares the adapter through which the form logic drives the Qt main window: each FormView call
 * is carried out on the FrmMain held by reference. Calls that wait for the user, such as ask,
 * chooseSaveFile, askNetworkPort, chooseOpenFile and askTidy, return nothing and deliver the
 * answer later through the callback they are given.
 */
#pragma once

#include "form/FormView.h"

class FrmMain;

// The form's view on the Qt main window: each call of the form done with FrmMain's widgets,
// its dialogs and its queued calls.
class FrmMainView final : public FormView {
public:
    // Only a reference is kept, so the window must outlive this view; every override reaches the
    // widgets through it.
    explicit FrmMainView(FrmMain& window) : m_window(window) {}

    // The call runs later on the window's thread rather than inside post itself.
    void post(std::function<void()> call) override;
    void setStatus(const std::string& text, StatusTone tone) override;
    StatusBox statusBox() const override;
    void setStatusTip(const std::string& text, bool whole) override;
    void showStatusDetails(const std::string& text) override;
    void showRestoreNotice(const std::string& text) override;
    void startDots(std::chrono::milliseconds interval) override;
    void stopDots() override;
    void focus(Control control) override;
    void setEnabled(Control control, bool enabled) override;
    void setChecked(Control control, bool checked) override;
    void setText(Control control, const std::string& text) override;
    void showPanel(Control panel) override;
    void showPortMenu(const PortMenu& items) override;
    void showMessage(const std::string& text) override;
    void ask(const Question& question, std::function<void(bool ok)> answered) override;
    // The id names a question passed to ask earlier.
    void withdraw(int questionId) override;
    void chooseSaveFile(const SaveFileRequest& request,
                        std::function<void(const std::filesystem::path& file)> chosen) override;
    void showCompareResult(const std::vector<std::string>& lines,
                           const std::string& summary) override;
    void showHistory(const std::vector<HistoryRow>& rows) override;
    void askNetworkPort(const std::string& prompt, const std::string& current,
                        std::function<void(std::optional<std::string> typed)> answered) override;
    void chooseOpenFile(const OpenFileRequest& request,
                        std::function<void(const std::filesystem::path& file)> chosen) override;
    void showBatches(const std::filesystem::path& file) override;
    void showHelp(const std::filesystem::path& file) override;
    void askTidy(const std::vector<TidyRow>& rows,
                 std::function<void(std::optional<std::vector<int>> ticked)> chosen) override;
    void closeWindow() override;
    void startUpDone() override;
    void transferEnded(Outcome outcome) override;

private:
    // Not owned: destroying the view leaves the window alone.
    FrmMain& m_window;
};
