-- Skin of the message box (300 x 150).
BOX_BK_IMG = { Rect = "0,0,300,150", TexFile = "skin\\box_bg.bmp" }
BOX_0K_BTN = { Rect = "55,108,80,26", TexFile = "skin\\btn_ok.bmp", TexWidth = 80,
               Btn_Normal = 0, Btn_Hover = 1, Btn_Pushed = 2, Btn_Disable = 3 }
BOX_CANCEL_BTN = { Rect = "165,108,80,26", TexFile = "skin\\btn_cancel.bmp", TexWidth = 80,
                   Btn_Normal = 0, Btn_Hover = 1, Btn_Pushed = 2, Btn_Disable = 3 }
