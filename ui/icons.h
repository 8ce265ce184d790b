#pragma once

#include <QIcon>

// The program's icons by resource number, drawn from vector images so they stay sharp at any
// size and pixel ratio: 128 the application, 141/142 Upload (hover, normal), 143/144 Set,
// 148/150 Save.
QIcon ResourceIcon(int id);
