// The Linux machine's wiring rule for its serial cards.
#include "platform/linux/line/card_wiring.h"

#include <vector>

void WireToOpenedLines(Pic8259Pair& pic, std::span<Uart16550* const> uarts) {
  std::vector<Uart16550*> cards(uarts.begin(), uarts.end());
  pic.onUnmask = [cards](int line) {
    if (line <= 2) return;  // timer, keyboard and cascade are never a serial card's
    for (Uart16550* card : cards)
      if (card->Out2()) card->SetLineNumber(line);
  };
}
