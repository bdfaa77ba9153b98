#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

// Commits a control's open typed entry when the user presses the mouse anywhere else in the process.
//
// It listens to every mouse press on the desktop. Opening an entry calls armForCurrentSession, which
// arms the committer only from a later message-loop turn: the press that opened the entry is still
// being handed to global listeners at that moment and so can never commit its own entry. A press on
// the entry's text field itself never commits.
//
// Message thread only. The asynchronous arming holds a weak reference to a token the committer owns,
// so it does nothing once the committer is gone.
class ClickAwayCommitter : public juce::MouseListener
{
public:
    ClickAwayCommitter();
    ~ClickAwayCommitter() override;
    ClickAwayCommitter(const ClickAwayCommitter&) = delete;
    ClickAwayCommitter& operator=(const ClickAwayCommitter&) = delete;

    void armForCurrentSession();
    void mouseDown(const juce::MouseEvent& e) override;

    bool isArmed() const noexcept { return armed; }

    // Bound by the owning control: its open text field (or null), and the commit of that field.
    std::function<juce::Component*()> getEditor;
    std::function<void()> commit;

private:
    bool armed = false;
    std::shared_ptr<int> sessionToken;
};
