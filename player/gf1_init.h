// Bringing the card into a known state, and the period-to-frequency table.
#pragma once

void initGf1();
