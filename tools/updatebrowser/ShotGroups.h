#pragma once

class TShotContext;

// One function per group of shots; main calls each in turn, in the one real window. Every group
// adds its declaration here and its call in main.cpp, one line each.
void RenderUpdateShots(TShotContext& context);
void RenderBrowserShots(TShotContext& context);  // the browser page (BrowserShots.cpp)
void RenderFirmwareShots(TShotContext& context); // the pen firmware question and results (FirmwareShots.cpp)
