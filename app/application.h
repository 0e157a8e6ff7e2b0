// The registry application, from its settings to the Exited line.
#pragma once

void RunApplication();
