// The match state the screen file above must not include.
#pragma once
