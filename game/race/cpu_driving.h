// The computer cars' driving: once a race frame every running computer car
// chooses its line, steers, accelerates, brakes, shifts and drifts.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

void cpu_cars_update(void);

#ifdef __cplusplus
}
#endif
