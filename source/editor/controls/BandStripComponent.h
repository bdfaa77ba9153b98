#pragma once

#include "editor/controls/BandCard.h"

#include <juce_gui_basics/juce_gui_basics.h>

class EQGraphComponent;
class SorvantaAudioProcessor;

// The row of six band cards under the graph. A press on a card selects its band on the graph; every
// 33 ms the strip copies the graph's selection back into the cards, so a selection made on the graph
// shows on the cards too.
//
// Message thread only. Owns the cards; holds the graph by reference (the editor owns both).
class BandStripComponent : public juce::Component, private juce::Timer
{
public:
    static constexpr int numCards = 6;
    static constexpr int cardGap = 6;

    BandStripComponent(SorvantaAudioProcessor& processor, EQGraphComponent& graph);
    ~BandStripComponent() override;

    void resized() override;
    void timerCallback() override;

    BandCard& getCard(int index) const { return *cards[index]; }

private:
    EQGraphComponent& graph;
    juce::OwnedArray<BandCard> cards;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(BandStripComponent)
};
