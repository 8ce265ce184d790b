#pragma once

#include <QPointer>
#include <QWidget>
#include <deque>
#include <functional>
#include <map>
#include <stop_token>

#include "meter/pagehost.h"
#include "ui/pagestatus.h"

// A page's host for its meter operations: every call runs on the page's UI thread while the
// worker waits for it. Once the page is closing (its cancel token asks to stop) the worker stops
// waiting and the call is dropped, so a closing page can join its worker without deadlock.
class QtPageHost : public tarvex::IPageHost {
  public:
    QtPageHost(QWidget* page, std::stop_token cancel);

    // The page's controls, by their identifiers.
    void AddControl(int id, QWidget* control);
    QWidget* Control(int id) const;

    // On the UI thread: starts an operation unless one runs; disables `buttons` when it starts,
    // but `stopButton` (an icon button among them), which shows Stop until the operation ends.
    bool BeginOperation(std::span<const int> buttons, int stopButton = 0);
    bool OperationRunning() const { return m_operationRunning; }
    // The button that shows Stop while the running operation lasts; 0 when none does.
    int StopButton() const { return m_operationRunning ? m_stopButton : 0; }
    // While the ended handler runs: whether that operation found its meter (one stopped during
    // the port search read nothing, whatever the page still shows from before).
    bool EndedReachedMeter() const { return m_endedReachedMeter; }
    // What the window's status line says of this page: the host keeps its link's part.
    CPageStatus& Status() { return m_status; }

    // Told on the UI thread how each operation ended, after its last message.
    void SetEndedHandler(std::function<void(tarvex::Outcome)> handler) {
        m_ended = std::move(handler);
    }

    tarvex::MessageAnswer ShowMessage(const std::string& text, tarvex::MessageButtons buttons,
                                      tarvex::MessageIcon icon) override;
    void ShowDetailedMessage(const std::string& text, const std::string& details) override;
    void EnableButtons(std::span<const int> ids, bool enabled) override;
    void EndOperation(std::span<const int> ids) override;
    std::optional<std::string> EditText(int id) override;
    void SetText(int id, const std::string& text) override;
    void ShowControl(int id, bool visible) override;
    void SetProgressRange(int id, int lower, int upper) override;
    void SetProgressPos(int id, int position) override;
    bool RunOnPage(std::function<void()> call) override;
    void MeterConnected(const std::string& port, const std::string& identity) override;
    void PortKeepsPacing() override;
    void ShowStep(const tarvex::MeterStep& step) override;
    void OperationEnded(tarvex::Outcome outcome) override;

  private:
    // Runs `call` on the UI thread and returns its result; `whenCancelled` if the page closes
    // first.
    template <typename Result, typename Call>
    Result OnUiThread(Call call, Result whenCancelled);
    // Runs `call` on the UI thread later, without waiting: what only the status line shows.
    void PostToUiThread(std::function<void()> call);
    void SetEnabled(std::span<const int> ids, bool enabled) const;
    void ShowStop(bool stop) const;

    QWidget* const m_page;
    const std::stop_token m_cancel;
    std::map<int, QPointer<QWidget>> m_controls;  // filled before any operation starts
    bool m_operationRunning = false;              // UI thread only
    int m_stopButton = 0;                         // UI thread only
    // The operations started and not yet told ended, oldest first: whether each found its
    // meter (only the newest can still be searching). UI thread only, as is the next.
    std::deque<bool> m_reachedMeter;
    bool m_endedReachedMeter = false;
    std::function<void(tarvex::Outcome)> m_ended;  // set before any operation starts
    CPageStatus m_status;                          // UI thread only
};
