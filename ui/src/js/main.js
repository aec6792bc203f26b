// Starts the page once every screen has registered.
startApp();
