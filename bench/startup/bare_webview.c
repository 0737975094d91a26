/* The baseline of the start-up benchmark: the least a GTK + WebKitGTK program needs to show
 * one page in a 1280x800 window. With --message it also receives one script message at the
 * start of the document, as every program with a page-to-native channel does; reading it
 * starts JavaScriptCore in this process too. */

#include <gtk/gtk.h>
#include <string.h>
#include <webkit2/webkit2.h>

static void on_message(WebKitUserContentManager* manager, JSCValue* value, gpointer data) {
  (void)manager;
  (void)data;
  (void)jsc_value_is_array(value);
}

int main(int argc, char** argv) {
  const gboolean message = argc == 3 && strcmp(argv[1], "--message") == 0;
  if (argc != 2 && !message) {
    g_printerr("usage: bare-webview [--message] URL\n");
    return 2;
  }
  gdk_set_allowed_backends("x11");
  gtk_init(&argc, &argv);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1280, 800);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  if (message) {
    webkit_user_content_manager_register_script_message_handler(content, "bare");
    g_signal_connect(content, "script-message-received::bare", G_CALLBACK(on_message), NULL);
    WebKitUserScript* script = webkit_user_script_new(
        "window.webkit.messageHandlers.bare.postMessage(['key', 0]);",
        WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, NULL,
        NULL);
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);
  }
  GtkWidget* view =
      GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "user-content-manager", content, NULL));
  gtk_container_add(GTK_CONTAINER(window), view);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), argv[argc - 1]);
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
