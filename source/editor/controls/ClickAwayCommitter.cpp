/*
 * Registers with the desktop for every mouse press for the committer's whole life, and on each
 * press commits the owner's open entry once arming has happened.
 */
#include "editor/controls/ClickAwayCommitter.h"

ClickAwayCommitter::ClickAwayCommitter() : sessionToken(std::make_shared<int>(0))
{
    juce::Desktop::getInstance().addGlobalMouseListener(this);
}

ClickAwayCommitter::~ClickAwayCommitter()
{
    juce::Desktop::getInstance().removeGlobalMouseListener(this);
}

void ClickAwayCommitter::armForCurrentSession()
{
    // Disarms at once, so no press that arrives before the queued arming runs can commit.
    armed = false;
    std::weak_ptr<int> token = sessionToken;
    juce::MessageManager::callAsync(
        [this, token]
        {
            if (token.lock() != nullptr)
                armed = true;
        });
}

void ClickAwayCommitter::mouseDown(const juce::MouseEvent& e)
{
    if (!armed || commit == nullptr || getEditor == nullptr)
        return;

    // The field's own parts (its caret area, a scroll bar) count as the field.
    auto* editor = getEditor();
    if (editor != nullptr && editor != e.eventComponent && !editor->isParentOf(e.eventComponent))
        commit();
}
