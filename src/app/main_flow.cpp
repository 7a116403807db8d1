#include "app/listing_state.h"
