#pragma once

#include <QIcon>

// The program's icons by resource number, drawn from vector images so they stay sharp at any
// size and pixel ratio: 128 the application, 141/142 Upload (hover, normal), 143/144 Set,
// 148/150 Save, 151/152 Report, 153/154 Chart,
// 155/156 Open, 157/158 Bands, 159/160 Stop, 161/162 History.
QIcon ResourceIcon(int id);
// The compiled-in resources (the icons, and the manual at :/manual/tarvex.1), registered once.
void RegisterResources();
