// The machine's clock, which the key profile above must not include.
#pragma once
