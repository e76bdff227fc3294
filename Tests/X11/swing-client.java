// A Java Swing window, as Java programs show theirs: AWT names its class
// after the main class and its instance "sun-awt-X11-XFramePeer", and this
// one, like many, sets its title only once the window is on screen.
// Usage: java swing-client.java TITLE WIDTH HEIGHT X Y
import javax.swing.JFrame;
import javax.swing.SwingUtilities;

public class SwingClient {
    public static void main(String[] args) {
        final String title = args[0];
        final int width = Integer.parseInt(args[1]);
        final int height = Integer.parseInt(args[2]);
        final int x = Integer.parseInt(args[3]);
        final int y = Integer.parseInt(args[4]);
        SwingUtilities.invokeLater(() -> {
            JFrame frame = new JFrame();
            frame.setDefaultCloseOperation(JFrame.EXIT_ON_CLOSE);
            frame.setBounds(x, y, width, height);
            frame.setVisible(true);
            SwingUtilities.invokeLater(() -> frame.setTitle(title));
        });
    }
}
