// The module file: patterns into DOS memory, samples into card memory.
#pragma once

// Loads the module and uploads its samples; false when the file cannot be used.
bool loadModule(const char* fileName);
void freeModule();
