#pragma once
// Stand-in until the assertion handler lands.
#define DT_CHECK(cond) ((void)0)
