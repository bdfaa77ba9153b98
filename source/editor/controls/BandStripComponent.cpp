/*
 * Wires the six cards to the graph's selection in both directions: each card's onSelect writes its
 * band, 0-based, into the graph's selectedBand, and the timer pushes that value back into every
 * card's setSelected. resized lays the cards out left to right at one shared width.
 */
#include "editor/controls/BandStripComponent.h"

#include "editor/EQGraphComponent.h"

BandStripComponent::BandStripComponent(SorvantaAudioProcessor& processor, EQGraphComponent& graphToFollow)
    : graph(graphToFollow)
{
    setTitle("Bands");
    for (int band = 1; band <= numCards; ++band)
    {
        auto* card = cards.add(new BandCard(processor, band));
        card->onSelect = [this, band]
        {
            // A press on the band already selected returns here, so the graph is not repainted for
            // nothing.
            if (graph.selectedBand == band - 1)
                return;
            graph.selectedBand = band - 1;
            graph.repaint();
        };
        addAndMakeVisible(card);
    }
    startTimer(33);
}

BandStripComponent::~BandStripComponent()
{
    stopTimer();
}

void BandStripComponent::resized()
{
    const int n = cards.size();
    // Splits the width left over after the gaps evenly: 600 px with six cards and 6 px gaps gives
    // (600 - 30) / 6 = 95 px each; jmax keeps the width at zero when the strip is narrower than
    // its gaps.
    const int cardWidth = juce::jmax(0, (getWidth() - cardGap * (n - 1)) / n);
    for (int i = 0; i < n; ++i)
        cards[i]->setBounds(i * (cardWidth + cardGap), 0, cardWidth, BandCard::cardHeight);
}

void BandStripComponent::timerCallback()
{
    for (int i = 0; i < cards.size(); ++i)
        cards[i]->setSelected(i == graph.selectedBand);
}
